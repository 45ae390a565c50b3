#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QSystemTrayIcon>

// The floor for start-up: the least a Qt program with a window and a tray
// icon does before its window is on screen. The icon is a plain square, so
// that no icon theme or picture decoder is part of the floor.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("bare-startup"));
    label.setWindowTitle(QStringLiteral("bare-startup"));
    label.resize(200, 40);
    QPixmap square(22, 22);
    square.fill(Qt::darkCyan);
    QSystemTrayIcon tray{QIcon(square)};
    tray.show();
    label.show();
    return app.exec();
}
