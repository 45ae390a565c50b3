#include <QApplication>
#include <QLabel>
#include <QTime>
#include <QTimer>

// The floor for idle cost: a plain Qt window that repaints one label once a
// second, and does nothing else.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QLabel label;
    label.setWindowTitle(QStringLiteral("bare-label"));
    label.resize(200, 40);
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &label, [&label] {
        label.setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")));
    });
    timer.start(1000);
    label.show();
    return app.exec();
}
