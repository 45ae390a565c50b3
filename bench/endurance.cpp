// The program through a long day, accelerated: many reminders fired through
// the real main window and pop-up, the main window hidden to the tray and
// brought back many times, reminders armed and disarmed many times. Reports
// resident memory, open file descriptors, X windows on the display and live
// QObjects after the start-up, after a warm-up round and at the end.
//
// The clock is the program's clock seam, moved on one second per firing by
// the driver instead of by the wall clock. Configured through the
// environment, since the program takes no command line:
//
//   VELMORA_ENDURANCE_FIRINGS   reminders fired (default 10000)
//   VELMORA_ENDURANCE_CYCLES    hide and show cycles (default 1000)
//   VELMORA_ENDURANCE_TOGGLES   arm and disarm toggles (default 1000)
//   VELMORA_ENDURANCE_JSON      file for the figures as JSON (optional)
#include "Clock.h"
#include "ClockText.h"
#include "CoolTrayIcon.h"
#include "Project1.h"
#include "RegionalSettings.h"
#include "TbsSkinButton.h"
#include "TbsSkinEdit.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <cstdio>
#include <functional>
#include <xcb/xcb.h>

// Qt's hooks for tools that follow objects: an array of entry points Qt
// calls as each QObject is constructed and destroyed.
extern quintptr Q_CORE_EXPORT qtHookData[];

namespace {

std::atomic<qint64> liveObjects{0};

void objectAdded(QObject*)
{
    ++liveObjects;
}

void objectRemoved(QObject*)
{
    --liveObjects;
}

void followObjects()
{
    // Indices of the add and remove hooks in the array (stable since Qt 5.4).
    constexpr int AddQObject = 3;
    constexpr int RemoveQObject = 4;
    qtHookData[AddQObject] = reinterpret_cast<quintptr>(&objectAdded);
    qtHookData[RemoveQObject] = reinterpret_cast<quintptr>(&objectRemoved);
}

// A clock that stands still until the driver moves it.
class DrivenClock : public Clock
{
public:
    QDateTime now() const override { return m_now; }
    void advance(qint64 ms)
    {
        m_now = m_now.addMSecs(ms);
        emit tick();
    }

private:
    QDateTime m_now{QDate::currentDate(), QTime(8, 0, 0, 400)};
};

int envInt(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').constFirst().toLongLong();
    }
    return -1;
}

int openFiles()
{
    // Each entry is a link to what the descriptor holds: files and folders,
    // and sockets, pipes and devices, which only QDir::System lists. The
    // folder's own descriptor, open while it is listed, counts too.
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)
                   .size());
}

// Every window on the display, however deep: ours, and the frames the
// window manager made for them.
int windowsOnDisplay()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return -1;
    xcb_connection_t* connection = x11->connection();
    const xcb_setup_t* setup = xcb_get_setup(connection);
    int count = 0;
    for (auto screens = xcb_setup_roots_iterator(setup); screens.rem; xcb_screen_next(&screens)) {
        QList<xcb_window_t> pending{screens.data->root};
        while (!pending.isEmpty()) {
            const xcb_window_t window = pending.takeLast();
            xcb_query_tree_reply_t* tree =
                xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
            if (!tree)
                continue; // gone meanwhile
            const xcb_window_t* children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
                pending.append(children[i]);
            count += xcb_query_tree_children_length(tree);
            free(tree);
        }
    }
    return count;
}

struct Figures
{
    QString when;
    qint64 rssKb;
    int files;
    int windows;
    qint64 objects;
};

class Driver : public QObject
{
public:
    // The program gives memory back 5 s after the start and after a window
    // was hidden.
    static constexpr int RestMs = 7000;

    explicit Driver(DrivenClock& clock)
        : QObject(QCoreApplication::instance())
        , m_clock(clock)
        , m_separator(RegionalSettings().timeSeparator())
    {
    }

    void run()
    {
        // The start-up's own work is over: the pop-up's slide, and the
        // memory given back at rest, 5 s after the start.
        settle(RestMs);
        // The cycles hide the window into the tray, which needs the icon
        // docked there; without it the tray button minimises instead.
        if (!Form1->CoolTrayIcon1->isShown())
            qFatal("endurance: no tray shows the icon, so the window cannot be hidden");
        m_figures.append(measure(QStringLiteral("after start-up, at rest")));
        rounds(envInt("VELMORA_ENDURANCE_FIRINGS", 10000) / 100,
               envInt("VELMORA_ENDURANCE_CYCLES", 1000) / 100,
               envInt("VELMORA_ENDURANCE_TOGGLES", 1000) / 100);
        m_figures.append(measure(QStringLiteral("after a warm-up (1 %)")));
        settle(RestMs);
        m_figures.append(measure(QStringLiteral("  and at rest")));
        QElapsedTimer elapsed;
        elapsed.start();
        rounds(envInt("VELMORA_ENDURANCE_FIRINGS", 10000), envInt("VELMORA_ENDURANCE_CYCLES", 1000),
               envInt("VELMORA_ENDURANCE_TOGGLES", 1000));
        m_seconds = elapsed.elapsed() / 1000.0;
        m_figures.append(measure(QStringLiteral("at the end")));
        settle(RestMs);
        m_figures.append(measure(QStringLiteral("  and at rest")));
        report();
        Form1->close();
    }

private:
    void rounds(int firings, int cycles, int toggles)
    {
        // Firings last: each hides the pop-up, which keeps the program from
        // coming to rest (5 s after a window was hidden) before the figures
        // taken right after the round.
        for (int i = 0; i < cycles; ++i)
            hideAndShow(i);
        for (int i = 0; i < toggles; ++i)
            toggle(i);
        for (int i = 0; i < firings; ++i)
            fire(i);
        m_firings += firings;
        m_cycles += cycles;
        m_toggles += toggles;
    }

    static void settle(int ms)
    {
        const QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, int(deadline.remainingTime()));
    }

    // Lets events flow until the condition holds; false after 2 s.
    static bool waitFor(const std::function<bool()>& condition)
    {
        const QDeadlineTimer deadline(2000);
        QCoreApplication::processEvents();
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            10);
        }
        return true;
    }

    static bool exposed(QWidget* window)
    {
        return window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed();
    }

    template <typename T>
    static T* child(const char* name)
    {
        T* w = Form1->findChild<T*>(QString::fromLatin1(name));
        if (!w)
            qFatal("endurance: no control named %s", name);
        return w;
    }

    struct Slot
    {
        TbsSkinEdit* time;
        TbsSkinEdit* message;
        TbsSkinButton* button;
    };

    static Slot slot(int i)
    {
        const int n = i % 5 + 1;
        return {child<TbsSkinEdit>(qPrintable(QStringLiteral("SetTimeEdit%1").arg(n))),
                child<TbsSkinEdit>(qPrintable(QStringLiteral("Tixitext%1").arg(n))),
                child<TbsSkinButton>(qPrintable(QStringLiteral("bsSkinButton%1").arg(n)))};
    }

    // Arms a slot for the next second, lets the clock reach it and the
    // pop-up show the message, and closes the pop-up as a person does.
    void fire(int i)
    {
        const Slot s = slot(i);
        const QTime due = m_clock.now().addSecs(1).time();
        s.time->setText(formatClockText(due, m_separator));
        s.message->setText(QStringLiteral("第 %1 次提醒：喝水、休息 ☕").arg(i));
        s.button->click();
        m_clock.advance(1000);
        const QString shown = Form2->Memo1->toPlainText();
        if (!shown.startsWith(s.message->text()) || s.time->isEnabled() == false)
            ++m_missed;
        if (!waitFor([] { return exposed(Form2); }))
            ++m_slow;
        Form2->Memo1Click();
        if (!waitFor([] { return !Form2->isVisible(); }))
            ++m_slow;
    }

    // The tray button hides the window; the tray menu's first item or a
    // double click on the icon brings it back.
    void hideAndShow(int i)
    {
        Form1->tpClick();
        if (!waitFor([] { return !Form1->isVisible(); }))
            ++m_slow;
        if (i % 2 == 0)
            Form1->N1Click();
        else
            Form1->CoolTrayIcon1DblClick();
        if (!waitFor([] { return exposed(Form1); }))
            ++m_slow;
    }

    void toggle(int i)
    {
        const Slot s = slot(i);
        s.button->click();
        if (s.time->isEnabled())
            ++m_missed;
        QCoreApplication::processEvents();
        s.button->click();
        if (!s.time->isEnabled())
            ++m_missed;
        QCoreApplication::processEvents();
    }

    static Figures measure(const QString& when)
    {
        // Whatever deletions were posted are done before counting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        return {when, residentKb(), openFiles(), windowsOnDisplay(), liveObjects.load()};
    }

    void report() const
    {
        std::printf("endurance: %d firings, %d hide and show cycles, %d arm/disarm toggles "
                    "(warm-up included) in %.1f s; %d missed, %d slow to show or hide\n",
                    m_firings, m_cycles, m_toggles, m_seconds, m_missed, m_slow);
        std::printf("%-24s %10s %10s %10s %10s\n", "", "RSS kB", "open fds", "X windows",
                    "QObjects");
        QJsonArray rows;
        for (const Figures& f : m_figures) {
            std::printf("%-24s %10lld %10d %10d %10lld\n", qPrintable(f.when), f.rssKb, f.files,
                        f.windows, f.objects);
            rows.append(QJsonObject{{QStringLiteral("when"), f.when},
                                    {QStringLiteral("rss_kb"), f.rssKb},
                                    {QStringLiteral("files"), f.files},
                                    {QStringLiteral("windows"), f.windows},
                                    {QStringLiteral("objects"), f.objects}});
        }
        const auto growth = [this](const char* label, qsizetype from, qsizetype to) {
            const Figures& a = m_figures.at(from);
            const Figures& b = m_figures.at(to);
            std::printf("%-24s %+10lld %+10d %+10d %+10lld\n", label, b.rssKb - a.rssKb,
                        b.files - a.files, b.windows - a.windows, b.objects - a.objects);
        };
        // Both at rest: right after a round, the pages of fonts the round drew
        // with are resident, and how many depends on what was given back
        // before it.
        growth("growth, at rest", 2, 4);
        std::fflush(stdout);
        const QString path = qEnvironmentVariable("VELMORA_ENDURANCE_JSON");
        if (!path.isEmpty()) {
            QFile out(path);
            if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                out.write(QJsonDocument(QJsonObject{{QStringLiteral("figures"), rows},
                                                    {QStringLiteral("firings"), m_firings},
                                                    {QStringLiteral("cycles"), m_cycles},
                                                    {QStringLiteral("toggles"), m_toggles},
                                                    {QStringLiteral("missed"), m_missed},
                                                    {QStringLiteral("slow"), m_slow},
                                                    {QStringLiteral("seconds"), m_seconds}})
                              .toJson());
            }
        }
    }

    DrivenClock& m_clock;
    QString m_separator;
    QList<Figures> m_figures;
    int m_firings = 0;
    int m_cycles = 0;
    int m_toggles = 0;
    int m_missed = 0;
    int m_slow = 0;
    double m_seconds = 0;
};

DrivenClock* drivenClock = nullptr;

void installDriver()
{
    auto* driver = new Driver(*drivenClock);
    // The windows are built after the application object; drive them once
    // the event loop runs.
    QTimer::singleShot(0, driver, [driver] { driver->run(); });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installDriver)

int main(int argc, char** argv)
{
    followObjects();
    DrivenClock clock;
    drivenClock = &clock;
    return runVelmora(argc, argv, &clock);
}
