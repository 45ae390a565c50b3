// Velmora with a probe attached: records, in the running program, when the
// clock panel shows each new text and, optionally, when free-running
// one-second timers deliver their events. Configured through the
// environment, since the program itself takes no command line:
//
//   VELMORA_BENCH_OUT           file for the records (no probe without it)
//   VELMORA_BENCH_SECONDS       how long to run before closing the main window
//                               (0: until it is closed or stopped)
//   VELMORA_BENCH_CHECK_TIMERS  how many 1000 ms timers to run alongside
//
// Records, one a line, times in ns of CLOCK_REALTIME:
//   text T HH:MM:SS    the panel showed this text (emitted after its repaint)
//   wake T             a socket notifier of the main thread was activated
//                      (how the clock's wake-up reaches the program)
//   paint T            the clock panel's repaint began
//   shown T / exposed T   the pop-up was shown / its window first exposed
//                         after that (the X server mapped it)
//   arm I T / fire I T / stop I T    timer I started, delivered, stopped
#include "Project1.h"
#include "Unit1.h"
#include "Unit2.h"

#ifdef VELMORA_BENCH_POLL
#include "PollClock.h"
#endif

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QRandomGenerator>
#include <QTimer>
#include <QWindow>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

namespace {

qint64 realtimeNs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

class Probe : public QObject
{
public:
    Probe(QString path, int seconds, int checkTimers)
        : QObject(QCoreApplication::instance())
        , m_path(std::move(path))
        , m_seconds(seconds)
        , m_checkTimers(checkTimers)
    {
        m_texts.reserve(size_t(seconds) + 16);
        m_paints.reserve(size_t(seconds) + 16);
        m_wakes.reserve(size_t(seconds) + 16);
    }

    void attach()
    {
        connect(Form1, &TForm1::clockTextChanged, this, [this] {
            // Stamp first: everything after this line is the probe's cost.
            const qint64 t = realtimeNs();
            m_texts.push_back({t, Form1->clockText()});
        });
        m_panel = Form1->findChild<QObject*>(QStringLiteral("bsSkinStatusPanel2"));
        // Sees every event of the main thread before its receiver does.
        QCoreApplication::instance()->installEventFilter(this);
        // Written however the program ends: closed by the probe, by a person,
        // or stopped by a signal.
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &Probe::write);
        for (int i = 0; i < m_checkTimers; ++i) {
            auto timer = std::make_unique<QTimer>(this);
            timer->setInterval(1000);
            connect(timer.get(), &QTimer::timeout, this, [this, i] { record('f', i); });
            m_timers.push_back(std::move(timer));
            // Arm at scattered moments, as people press buttons.
            QTimer::singleShot(int(QRandomGenerator::global()->bounded(2000)), this,
                               [this, i] { arm(i); });
        }
        if (m_seconds > 0)
            QTimer::singleShot(m_seconds * 1000, this, &Probe::finish);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::SockAct:
            m_wakes.push_back(realtimeNs());
            break;
        case QEvent::Paint:
            if (watched == m_panel)
                m_paints.push_back(realtimeNs());
            break;
        case QEvent::Show:
            if (watched == Form2) {
                m_shown.push_back(realtimeNs());
                m_awaitingExpose = true;
            }
            break;
        case QEvent::Expose:
            if (m_awaitingExpose && watched == Form2->windowHandle()
                && Form2->windowHandle()->isExposed()) {
                m_exposed.push_back(realtimeNs());
                m_awaitingExpose = false;
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    struct Text
    {
        qint64 t;
        QString text;
    };
    struct Event
    {
        char kind;
        int timer;
        qint64 t;
    };

    void record(char kind, int timer) { m_events.push_back({kind, timer, realtimeNs()}); }

    void arm(int i)
    {
        record('a', i);
        m_timers[size_t(i)]->start();
        QTimer::singleShot(15000 + int(QRandomGenerator::global()->bounded(15000)), this,
                           [this, i] { disarm(i); });
    }

    void disarm(int i)
    {
        m_timers[size_t(i)]->stop();
        record('s', i);
        QTimer::singleShot(200 + int(QRandomGenerator::global()->bounded(1500)), this,
                           [this, i] { arm(i); });
    }

    void finish()
    {
        for (const auto& timer : m_timers)
            timer->stop();
        Form1->close();
    }

    void write()
    {
        QFile out(m_path);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            QByteArray data;
            for (const Text& s : m_texts)
                data += "text " + QByteArray::number(s.t) + ' ' + s.text.toUtf8() + '\n';
            for (qint64 t : m_paints)
                data += "paint " + QByteArray::number(t) + " -\n";
            for (qint64 t : m_wakes)
                data += "wake " + QByteArray::number(t) + " -\n";
            for (const Event& e : m_events) {
                const char* kind = e.kind == 'a' ? "arm" : e.kind == 'f' ? "fire" : "stop";
                data += QByteArray(kind) + ' ' + QByteArray::number(e.timer) + ' '
                        + QByteArray::number(e.t) + '\n';
            }
            for (qint64 t : m_shown)
                data += "shown " + QByteArray::number(t) + " -\n";
            for (qint64 t : m_exposed)
                data += "exposed " + QByteArray::number(t) + " -\n";
            out.write(data);
        } else {
            qWarning("probe: cannot write %s", qPrintable(m_path));
        }
    }

    QString m_path;
    int m_seconds;
    int m_checkTimers;
    std::vector<Text> m_texts;
    std::vector<Event> m_events;
    std::vector<qint64> m_paints;
    std::vector<qint64> m_wakes;
    std::vector<qint64> m_shown;
    std::vector<qint64> m_exposed;
    QObject* m_panel = nullptr;
    bool m_awaitingExpose = false;
    std::vector<std::unique_ptr<QTimer>> m_timers;
};

int envInt(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

void installProbe()
{
    const QString path = qEnvironmentVariable("VELMORA_BENCH_OUT");
    if (path.isEmpty())
        return;
    auto* probe = new Probe(path, envInt("VELMORA_BENCH_SECONDS", 40),
                            envInt("VELMORA_BENCH_CHECK_TIMERS", 0));
    // The windows are built after the application object; attach once the
    // event loop runs.
    QTimer::singleShot(0, probe, [probe] { probe->attach(); });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)

int main(int argc, char** argv)
{
#ifdef VELMORA_BENCH_POLL
    PollClock clock;
    return runVelmora(argc, argv, &clock);
#else
    return runVelmora(argc, argv);
#endif
}
