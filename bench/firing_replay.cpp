// Accelerated replay of many due seconds, to count how many a due check
// passes over:
//
//  - ours: the real main window (TForm1, its toggle and its due check) and the
//    real pop-up, driven by a clock that a loop advances. Each second's tick
//    comes as late after the boundary as a recorded tick of the real clock
//    came (probe records of `velmora-probe`).
//  - literal: a free-running 1000 ms check that reads a clock text refreshed
//    by a 1 ms poll. Its check times are the recorded deliveries of real
//    1000 ms QTimers, armed at scattered moments inside the polling program
//    (records of `velmora-probe-poll`), laid over a fresh, random arming
//    moment for each due second; the text it reads turns over each second as
//    late as a recorded poll turned it over.
//
// The same records are also read as they happened: how many seconds the
// recorded check timers, in real time, did not see.
#include "Application.h"
#include "Clock.h"
#include "ClockText.h"
#include "CreateForm.h"
#include "RegionalSettings.h"
#include "TbsSkinButton.h"
#include "TbsSkinEdit.h"
#include "Unit1.h"
#include "Unit2.h"
#include "UrlOpener.h"

#include <QCommandLineParser>
#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr qint64 NsPerSecond = 1'000'000'000;

// --- probe records ---------------------------------------------------------

struct TextRecord
{
    qint64 t;        // when the panel showed it
    qint64 boundary; // the start of the second it names; -1 if none near
};

struct Segment
{
    qint64 armed;
    std::vector<qint64> fires;
};

struct Records
{
    std::vector<TextRecord> texts; // in time order, the start-up text dropped
    std::vector<Segment> segments; // armed timers that were stopped again
};

// The second, at most a few seconds back from `t`, whose local clock text has
// these digits.
qint64 boundaryOf(qint64 t, const QString& text)
{
    QString digits;
    for (QChar c : text) {
        if (c.isDigit())
            digits += c;
    }
    const qint64 second = t / NsPerSecond;
    for (qint64 k = second; k > second - 5; --k) {
        const QTime time = QDateTime::fromSecsSinceEpoch(k).time();
        if (formatClockText(time, QString()) == digits)
            return k * NsPerSecond;
    }
    return -1;
}

std::optional<Records> readRecords(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        return std::nullopt;
    }
    Records records;
    std::map<int, Segment> open;
    bool first = true;
    while (!file.atEnd()) {
        const QList<QByteArray> f = file.readLine().trimmed().split(' ');
        if (f.size() != 3)
            continue;
        if (f[0] == "text") {
            const qint64 t = f[1].toLongLong();
            // The first text is written at start-up, not at a second's turn.
            if (!std::exchange(first, false))
                records.texts.push_back({t, boundaryOf(t, QString::fromUtf8(f[2]))});
        } else if (f[0] == "arm") {
            open[f[1].toInt()] = Segment{f[2].toLongLong(), {}};
        } else if (f[0] == "fire") {
            if (auto it = open.find(f[1].toInt()); it != open.end())
                it->second.fires.push_back(f[2].toLongLong());
        } else if (f[0] == "stop") {
            if (auto it = open.find(f[1].toInt()); it != open.end()) {
                records.segments.push_back(std::move(it->second));
                open.erase(it);
            }
        }
    }
    return records;
}

std::vector<qint64> lagsOf(const Records& records)
{
    std::vector<qint64> lags;
    for (const TextRecord& r : records.texts) {
        if (r.boundary >= 0)
            lags.push_back(r.t - r.boundary);
    }
    return lags;
}

double percentileMs(std::vector<qint64> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t rank = size_t(std::max<double>(1.0, std::ceil(p * double(v.size()))));
    return double(v[std::min(rank, v.size()) - 1]) / 1e6;
}

// --- ours: the real main window -------------------------------------------

class DrivenClock : public Clock
{
public:
    QDateTime now() const override { return m_now; }
    void set(const QDateTime& now)
    {
        m_now = now;
        emit tick();
    }

private:
    QDateTime m_now;
};

class ColonSeparator : public RegionalSettings
{
public:
    QString timeSeparator() const override { return QStringLiteral(":"); }
};

// The replay opens no web pages.
class NoUrlOpener : public UrlOpener
{
public:
    void open(const QUrl&) override {}
};

struct Counts
{
    qint64 due = 0;
    qint64 fired = 0;
    qint64 passedOver = 0;
    qint64 wrong = 0; // fired at another second or with another message
};

Counts replayOurs(const std::vector<qint64>& tickLags, qint64 dueSeconds, quint32 seed)
{
    QRandomGenerator random(seed);
    DrivenClock clock;
    ColonSeparator regional;
    NoUrlOpener urlOpener;
    const QDateTime start(QDate(2026, 6, 15), QTime(8, 0, 0));
    clock.set(start.addSecs(-1));
    createForm(Form1, clock, regional, urlOpener);
    createForm(Form2);
    Form1->showAtDesignPlace();

    struct Slot
    {
        TbsSkinEdit* time;
        TbsSkinEdit* message;
        TbsSkinButton* button;
        qint64 due = -1;
    };
    std::array<Slot, 5> reminders;
    for (int i = 0; i < 5; ++i) {
        const QString n = QString::number(i + 1);
        reminders[size_t(i)] = {
            Form1->findChild<TbsSkinEdit*>(QStringLiteral("SetTimeEdit") + n),
            Form1->findChild<TbsSkinEdit*>(QStringLiteral("Tixitext") + n),
            Form1->findChild<TbsSkinButton*>(QStringLiteral("bsSkinButton") + n)};
    }
    const QString start_ = QStringLiteral("開始");
    const auto messageFor = [](qint64 d) {
        return QStringLiteral("due ") + QString::number(d);
    };

    Counts counts;
    const qint64 firstDue = 10;
    const qint64 lastDue = firstDue + dueSeconds - 1;
    size_t lagIndex = random.bounded(quint32(tickLags.size()));
    for (qint64 k = 0; k <= lastDue + 6; ++k) {
        // Arm the slot for the second three ahead, at some moment between two
        // ticks; the slot's previous second was five before that.
        const qint64 d = k + 3;
        if (d >= firstDue && d <= lastDue) {
            Slot& slot = reminders[size_t(d % 5)];
            if (slot.button->text() != start_) {
                ++counts.passedOver;
                slot.button->click();
            }
            slot.time->setText(formatClockText(start.addSecs(d).time(), QStringLiteral(":")));
            slot.message->setText(messageFor(d));
            slot.button->click();
            slot.due = d;
            ++counts.due;
        }

        const qint64 lag = tickLags[lagIndex++ % tickLags.size()];
        clock.set(start.addSecs(k).addMSecs(lag / 1'000'000));
        QCoreApplication::processEvents();

        // Whatever fired in this tick: it must be the slot due now, with its
        // message.
        for (Slot& slot : reminders) {
            if (slot.due < 0 || slot.button->text() != start_)
                continue;
            const bool right = slot.due == k
                               && Form2->Memo1->toPlainText() == messageFor(slot.due) + u'\n'
                               && Form2->isVisible();
            ++(right ? counts.fired : counts.wrong);
            slot.due = -1;
            Form2->Memo1Click(); // read and dismissed
        }
    }
    for (Slot& slot : reminders) {
        if (slot.due >= 0)
            ++counts.passedOver;
    }

    delete Form2;
    Form2 = nullptr;
    delete Form1;
    Form1 = nullptr;
    return counts;
}

// --- literal: the free-running check -------------------------------------

// The second whose text a check at time `t` reads, when the text for second
// k turns over lag(k) after its boundary.
template <typename Lag>
qint64 secondSeenAt(qint64 t, Lag&& lag)
{
    const qint64 k = t / NsPerSecond;
    return t - k * NsPerSecond >= lag(k) ? k : k - 1;
}

Counts replayLiteral(const std::vector<Segment>& segments, const std::vector<qint64>& pollLags,
                     qint64 dueSeconds, quint32 seed)
{
    QRandomGenerator random(seed);
    std::vector<const Segment*> usable;
    for (const Segment& s : segments) {
        if (!s.fires.empty() && s.fires.back() - s.armed >= 6 * NsPerSecond)
            usable.push_back(&s);
    }
    Counts counts;
    if (usable.empty() || pollLags.empty())
        return counts;

    for (qint64 n = 0; n < dueSeconds; ++n) {
        const qint64 due = 1'000'000 + n * 10;
        // Armed three to four seconds ahead, at any phase of the second.
        const qint64 armed = (due - 3) * NsPerSecond - qint64(random.bounded(quint32(NsPerSecond)));
        const Segment& s = *usable[random.bounded(quint32(usable.size()))];
        std::map<qint64, qint64> lagOf;
        const auto lag = [&](qint64 k) {
            auto [it, fresh] = lagOf.try_emplace(k, 0);
            if (fresh)
                it->second = pollLags[random.bounded(quint32(pollLags.size()))];
            return it->second;
        };
        ++counts.due;
        bool decided = false;
        for (qint64 fire : s.fires) {
            const qint64 seen = secondSeenAt(armed + (fire - s.armed), lag);
            if (seen < due)
                continue;
            ++(seen == due ? counts.fired : counts.passedOver);
            decided = true;
            break;
        }
        if (!decided)
            ++counts.wrong; // the recorded run ended first; not counted either way
    }
    return counts;
}

// Seconds the recorded checks, as they ran, never saw: within each armed
// run, from the second its first check saw to the one its last check saw.
Counts observedLiteral(const Records& records)
{
    Counts counts;
    const auto& texts = records.texts;
    const auto seenAt = [&](qint64 t) -> qint64 {
        auto it = std::upper_bound(texts.begin(), texts.end(), t,
                                   [](qint64 v, const TextRecord& r) { return v < r.t; });
        if (it == texts.begin())
            return -1;
        return std::prev(it)->boundary;
    };
    for (const Segment& s : records.segments) {
        std::vector<qint64> seen;
        for (qint64 fire : s.fires) {
            const qint64 b = seenAt(fire);
            if (b < 0)
                continue;
            if (seen.empty() || seen.back() != b)
                seen.push_back(b);
        }
        if (seen.size() < 2)
            continue;
        const qint64 span = (seen.back() - seen.front()) / NsPerSecond;
        counts.due += span;
        counts.fired += qint64(seen.size()) - 1;
        counts.passedOver += span - (qint64(seen.size()) - 1);
    }
    return counts;
}

void printPeriods(const std::vector<Segment>& segments)
{
    std::vector<qint64> periods;
    std::vector<qint64> first;
    for (const Segment& s : segments) {
        if (s.fires.empty())
            continue;
        first.push_back(s.fires.front() - s.armed);
        for (size_t i = 1; i < s.fires.size(); ++i)
            periods.push_back(s.fires[i] - s.fires[i - 1]);
    }
    std::printf("  recorded 1000 ms QTimer: %zu armings, %zu periods\n", first.size(),
                periods.size());
    std::printf("    first period after arming  ms: min %.3f  median %.3f  max %.3f\n",
                percentileMs(first, 0), percentileMs(first, 0.5), percentileMs(first, 1));
    std::printf("    later periods              ms: min %.3f  p1 %.3f  median %.3f  p99 %.3f"
                "  max %.3f\n",
                percentileMs(periods, 0), percentileMs(periods, 0.01), percentileMs(periods, 0.5),
                percentileMs(periods, 0.99), percentileMs(periods, 1));
}

void printLags(const char* what, const std::vector<qint64>& lags)
{
    std::printf("  %s: %zu samples, ms: median %.3f  p99 %.3f  max %.3f\n", what, lags.size(),
                percentileMs(lags, 0.5), percentileMs(lags, 0.99), percentileMs(lags, 1));
}

} // namespace

int main(int argc, char** argv)
{
    Application app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("ours"), QStringLiteral("probe records of velmora-probe"),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("literal"),
                      QStringLiteral("probe records of velmora-probe-poll"),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("due"), QStringLiteral("due seconds to replay"),
                      QStringLiteral("n"), QStringLiteral("10000")});
    parser.addOption({QStringLiteral("seed"), QStringLiteral("random seed"), QStringLiteral("n"),
                      QStringLiteral("20261211")});
    parser.process(app);

    const auto ours = readRecords(parser.value(QStringLiteral("ours")));
    const auto literal = readRecords(parser.value(QStringLiteral("literal")));
    if (!ours || !literal)
        return 2;
    const qint64 due = parser.value(QStringLiteral("due")).toLongLong();
    const quint32 seed = parser.value(QStringLiteral("seed")).toUInt();
    const std::vector<qint64> tickLags = lagsOf(*ours);
    const std::vector<qint64> pollLags = lagsOf(*literal);
    if (tickLags.empty() || pollLags.empty() || literal->segments.empty()) {
        std::fprintf(stderr, "not enough records to replay\n");
        return 2;
    }

    std::printf("Inputs (recorded in real time)\n");
    printLags("our clock, text change after the boundary", tickLags);
    printLags("1 ms poll, text change after the boundary", pollLags);
    printPeriods(literal->segments);

    const Counts a = replayOurs(tickLags, due, seed);
    const Counts b = replayLiteral(literal->segments, pollLags, due, seed);
    const Counts c = observedLiteral(*literal);

    std::printf("\nDue seconds passed over (seed %u)\n", seed);
    std::printf("  %-52s %11s %8s %12s %7s\n", "check", "due seconds", "fired", "passed over",
                "other");
    std::printf("  %-52s %11lld %8lld %12lld %7lld\n",
                "ours: TForm1 due check, replayed (accelerated)", a.due, a.fired, a.passedOver,
                a.wrong);
    std::printf("  %-52s %11lld %8lld %12lld %7lld\n",
                "literal free-running 1000 ms check, model (accel.)", b.due, b.fired, b.passedOver,
                b.wrong);
    std::printf("  %-52s %11lld %8lld %12lld %7s\n",
                "literal 1000 ms QTimers as recorded (real time)", c.due, c.fired, c.passedOver,
                "-");
    std::printf("  (other: ours = fired at a wrong second or with a wrong message;"
                " model = recorded run too short to decide)\n");
    return a.wrong == 0 ? 0 : 1;
}
