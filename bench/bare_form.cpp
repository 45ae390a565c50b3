#include "ui_BareForm.h"

#include <QApplication>
#include <QFont>
#include <QPixmap>
#include <QSystemTrayIcon>

// The floor for the main window's own controls: the start-up floor
// (bare_startup.cpp) with the main window's layout in plain Qt controls in
// place of its label, at the same place and size. Its ten line edits, memo,
// group boxes, labels and buttons ask for the layout's fonts, which stand in
// for the designed ones as the program's do; no skin, banner, accessibility
// roles, bus name or start-up helpers of the program's own.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QFont::insertSubstitutions(QStringLiteral("宋体"), {QStringLiteral("AR PL UMing TW"),
                                                        QStringLiteral("WenQuanYi Bitmap Song")});
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
    QWidget window(nullptr, Qt::FramelessWindowHint);
    Ui::TForm1 layout;
    layout.setupUi(&window);
    window.setWindowTitle(QStringLiteral("bare-form"));
    // The main window's place and outer size, its skin's frame included.
    window.setGeometry(353, 190, 523, 266);
    QPixmap square(22, 22);
    square.fill(Qt::darkCyan);
    QSystemTrayIcon tray{QIcon(square)};
    tray.show();
    window.show();
    return app.exec();
}
