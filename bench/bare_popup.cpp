// The floor for firing: a bare Qt program that shows a frameless 200 x 150
// window holding a text box at whole seconds of the wall clock, woken by the
// kernel at the boundary itself. Its window is made once at start, as the
// program's pop-up is, and each showing is what the program's is: the text
// replaced, then shown, raised and activated.
//
//   bench-bare-popup        reads "SECOND MESSAGE" lines on standard input,
//                           SECOND in seconds since the epoch; the window
//                           shows MESSAGE at that second and hides 500 ms later
#include <QApplication>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/timerfd.h>
#include <unistd.h>

#include <map>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setWindowTitle(QStringLiteral("bare-popup"));
    window.setGeometry(830, 615, 200, 150);
    QPlainTextEdit text(&window);
    text.setGeometry(0, 0, 200, 150);
    window.winId();

    std::map<time_t, QString> due; // second -> message
    const int timer = ::timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    QSocketNotifier fired(timer, QSocketNotifier::Read);
    const auto arm = [&] {
        itimerspec next{};
        if (!due.empty())
            next.it_value.tv_sec = due.begin()->first;
        ::timerfd_settime(timer, TFD_TIMER_ABSTIME, &next, nullptr);
    };
    QObject::connect(&fired, &QSocketNotifier::activated, &window, [&] {
        uint64_t expirations = 0;
        if (::read(timer, &expirations, sizeof expirations) < 0 || due.empty())
            return;
        const QString message = due.begin()->second;
        due.erase(due.begin());
        text.clear();
        text.appendPlainText(message);
        window.show();
        window.raise();
        window.activateWindow();
        QTimer::singleShot(500, &window, &QWidget::hide);
        arm();
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &window, [&] {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(chunk, n);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            const qsizetype space = line.indexOf(' ');
            bool ok = false;
            const long long second = line.left(space < 0 ? line.size() : space).toLongLong(&ok);
            if (ok)
                due[time_t(second)] = space < 0 ? QString() : QString::fromUtf8(line.mid(space + 1));
        }
        arm();
    });
    return app.exec();
}
