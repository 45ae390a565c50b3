#include "SkinFonts.h"
#include "ui_BareForm.h"

#include <QApplication>
#include <QPixmap>
#include <QSystemTrayIcon>

// The floor for the main window's own controls: the start-up floor
// (bare_startup.cpp) with the main window's layout in plain Qt controls in
// place of its label, at the same place and size. Its ten line edits, memo,
// group boxes, labels and buttons ask for the layout's fonts, which stand in
// for the designed ones through the program's own substitutes; no skin,
// banner, accessibility roles, bus name or start-up helpers of the program's.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    installSkinFontSubstitutes();
    QWidget window(nullptr, Qt::FramelessWindowHint);
    Ui::TForm1 layout;
    layout.setupUi(&window);
    window.setWindowTitle(QStringLiteral("bare-form"));
    // The main window's place (TForm1::DesignPlace) and outer size, its
    // skin's frame included.
    window.setGeometry(353, 190, 523, 266);
    QPixmap square(22, 22);
    square.fill(Qt::darkCyan);
    QSystemTrayIcon tray{QIcon(square)};
    tray.show();
    window.show();
    return app.exec();
}
