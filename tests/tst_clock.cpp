/*
 * Tests the clock text in TForm1's status panel and the code behind it: formatClockText,
 * RegionalSettings::timeSeparatorOf, SystemClock and TbsSkinStatusPanel. Most tests build a
 * MainWindow over Forms, whose clock is set and advanced by hand. They then read the panel's text
 * and the text it has prepared ahead for the next second. ZoneScope sets TZ for the tests that
 * depend on the zone. sentToScreen and drawnAfresh compare what the window's backing store last
 * received with a fresh grab of the panel, so a picture made ahead is caught if it shows early.
 */
#include "ClockText.h"
#include "Forms.h"
#include "RegionalSettings.h"
#include "SystemClock.h"
#include "TbsSkinStatusPanel.h"
#include "TestMain.h"

#include <QBackingStore>
#include <QLabel>
#include <QLocale>
#include <QSignalSpy>
#include <QTimeZone>

#include <chrono>
#include <ctime>

class TestClock : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnBrokenBindings(); }

    void format_data();
    void format();
    void separatorFromFormat_data();
    void separatorFromFormat();
    void separatorFromRealLocales_data();
    void separatorFromRealLocales();

    void panelReadsMidnightUntilFirstRefresh();
    void panelFollowsClock_data();
    void panelFollowsClock();
    void unchangedTextIsNotAnnounced();
    void regionalSeparatorIsUsed();
    void nextSecondIsDrawnAhead();
    void panelNeverShowsAnotherSecond_data();
    void panelNeverShowsAnotherSecond();

    void systemClockTicksJustAfterEachSecond();
    void systemClockReadsLocalTime_data();
    void systemClockReadsLocalTime();
    void localTimeAcrossDaylightSavingAndMidnight_data();
    void localTimeAcrossDaylightSavingAndMidnight();
    void panelShowsTheNewZoneFromTheNextSecond();
};

void TestClock::format_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("expected");

    QTest::newRow("afternoon is 24-hour") << QTime(13, 15, 0) << ":"
                                          << "13:15:00";
    QTest::newRow("midnight") << QTime(0, 0, 0) << ":"
                              << "00:00:00";
    QTest::newRow("zero padded") << QTime(9, 5, 7) << ":"
                                 << "09:05:07";
    QTest::newRow("milliseconds dropped, not rounded") << QTime(23, 59, 59, 999) << ":"
                                                       << "23:59:59";
    QTest::newRow("full stop separator") << QTime(13, 15, 0) << "."
                                         << "13.15.00";
    // An empty separator joins the hour, minute and second fields directly.
    QTest::newRow("empty separator") << QTime(13, 15, 0) << ""
                                     << "131500";
}

void TestClock::format()
{
    QFETCH(QTime, time);
    QFETCH(QString, separator);
    QFETCH(QString, expected);
    QCOMPARE(formatClockText(time, separator), expected);
}

void TestClock::separatorFromFormat_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");

    // Rows show the rule: the single character between the hour and minute fields is taken, with
    // quotes removed. Several characters, a missing hour or minute field, or an empty format fall
    // back to ":".
    QTest::newRow("colon") << "HH:mm:ss"
                           << ":";
    QTest::newRow("12-hour with marker") << "h:mm AP"
                                         << ":";
    QTest::newRow("full stop") << "H.mm"
                               << ".";
    QTest::newRow("nothing between") << "HHmm"
                                     << "";
    QTest::newRow("several characters") << "HH 'h' mm"
                                        << ":";
    // The quoted 'h' is a literal h between the fields, so it becomes the separator.
    QTest::newRow("one quoted character") << "H'h'mm"
                                          << "h";
    QTest::newRow("no hour field") << "mm:ss"
                                   << ":";
    QTest::newRow("no minute field") << "HH"
                                     << ":";
    QTest::newRow("empty format") << ""
                                  << ":";
    // A character beyond the BMP is two UTF-16 code units, yet it counts as one character and is
    // kept whole.
    QTest::newRow("one character beyond the BMP")
        << QString::fromUtf8("H\U0001F550mm") << QString::fromUtf8("\U0001F550");
}

void TestClock::separatorFromFormat()
{
    QFETCH(QString, format);
    QFETCH(QString, expected);
    QCOMPARE(RegionalSettings::timeSeparatorOf(format), expected);
}

void TestClock::separatorFromRealLocales_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");

    QTest::newRow("German") << "de_DE"
                            << ":";
    QTest::newRow("Finnish") << "fi_FI"
                             << ".";
    QTest::newRow("Traditional Chinese") << "zh_TW"
                                         << ":";
    QTest::newRow("US English") << "en_US"
                                << ":";
}

void TestClock::separatorFromRealLocales()
{
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    // Real locales' short time formats go through the same parsing as the hand-written formats
    // above.
    QCOMPARE(RegionalSettings::timeSeparatorOf(QLocale(locale).timeFormat(QLocale::ShortFormat)),
             expected);
}

namespace {
// TZ set for the test's span, and put back after.
struct ZoneScope
{
    // Member initializers run before the constructor body, so the caller's TZ is saved before it
    // is overwritten.
    const QByteArray saved = qgetenv("TZ");
    const bool wasSet = qEnvironmentVariableIsSet("TZ");

    explicit ZoneScope(const QByteArray& zone)
    {
        // tzset() makes the C library's local-time functions pick up the new TZ at once.
        qputenv("TZ", zone);
        ::tzset();
    }
    ~ZoneScope()
    {
        // An unset TZ and an empty one are not treated alike by the C library, so the unset state
        // is restored as unset.
        if (wasSet)
            qputenv("TZ", saved);
        else
            qunsetenv("TZ");
        ::tzset();
    }
};

struct MainWindow : Forms
{
    using Forms::Forms;
    QLabel* panel() const { return child<QLabel>("bsSkinStatusPanel2"); }
};
} // namespace

void TestClock::panelReadsMidnightUntilFirstRefresh()
{
    MainWindow w;
    // The panel must exist before its text is read.
    QVERIFY(w.panel());
    // The first refresh is queued for the event loop, which has not run yet.
    QCOMPARE(w.panel()->text(), QStringLiteral("00:00:00"));
    // Once the queued refresh runs, the panel shows the clock's starting time.
    QTRY_COMPARE(w.panel()->text(), QStringLiteral("13:15:00"));
}

void TestClock::panelFollowsClock_data()
{
    QTest::addColumn<QTime>("from");
    QTest::addColumn<qint64>("stepMs");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    QTest::newRow("midnight rollover") << QTime(23, 59, 59, 0) << qint64(1000) << "23:59:59"
                                       << "00:00:00";
    QTest::newRow("late in the second, not rounded up")
        << QTime(8, 0, 0, 998) << qint64(1) << "08:00:00"
        << "08:00:00";
    // The pair of rows shows truncation. 08:00:00.998 plus 1 ms is still second 0 and shows
    // 08:00:00. 08:00:00.999 plus 1 ms reaches 08:00:01.
    QTest::newRow("boundary") << QTime(8, 0, 0, 999) << qint64(1) << "08:00:00"
                              << "08:00:01";
    QTest::newRow("clock set back an hour")
        << QTime(3, 0, 0, 0) << qint64(-3600 * 1000) << "03:00:00"
        << "02:00:00";
}

void TestClock::panelFollowsClock()
{
    QFETCH(QTime, from);
    QFETCH(qint64, stepMs);
    QFETCH(QString, before);
    QFETCH(QString, after);

    MainWindow w;
    // setTime and advance update the panel straight away, with no event loop run, so the text can
    // be compared on the next line.
    w.clock.setTime(from);
    QCOMPARE(w.panel()->text(), before);
    w.clock.advance(stepMs);
    QCOMPARE(w.panel()->text(), after);
}

void TestClock::unchangedTextIsNotAnnounced()
{
    MainWindow w;
    QSignalSpy changed(w.form, &TForm1::clockTextChanged);
    w.clock.setTime(QTime(10, 0, 0, 100));
    w.clock.setTime(QTime(10, 0, 0, 600));
    w.clock.setTime(QTime(10, 0, 0, 999));
    // Three times inside 10:00:00 produce one announcement; reaching 10:00:01 makes the second.
    QCOMPARE(changed.count(), 1);
    w.clock.setTime(QTime(10, 0, 1, 0));
    QCOMPARE(changed.count(), 2);
}

void TestClock::regionalSeparatorIsUsed()
{
    // The argument is the regional separator the window is built with.
    MainWindow w(QStringLiteral("."));
    // The separator is read when the window is built.
    w.createWindows();
    w.clock.setTime(QTime(13, 15, 0));
    QCOMPARE(w.panel()->text(), QStringLiteral("13.15.00"));
}

void TestClock::nextSecondIsDrawnAhead()
{
    MainWindow w;
    w.form->showAtDesignPlace();
    QVERIFY(QTest::qWaitForWindowExposed(w.form));
    auto* panel = w.child<TbsSkinStatusPanel>("bsSkinStatusPanel2");
    // At 23:59:59.300 the panel shows this second and has already prepared the next one, 00:00:00,
    // across midnight.
    w.clock.setTime(QTime(23, 59, 59, 300));
    QCOMPARE(panel->text(), QStringLiteral("23:59:59"));
    QCOMPARE(panel->preparedText(), QStringLiteral("00:00:00"));
    w.clock.advance(1000);
    QCOMPARE(panel->text(), QStringLiteral("00:00:00"));
    QCOMPARE(panel->preparedText(), QStringLiteral("00:00:01"));

    // Nothing is drawn for a window in the tray.
    w.form->hide();
    // While hidden, the text still follows the clock, but nothing is prepared ahead: preparedText
    // stays equal to text.
    w.clock.advance(1000);
    QCOMPARE(panel->text(), QStringLiteral("00:00:01"));
    QCOMPARE(panel->preparedText(), QStringLiteral("00:00:01"));
}

namespace {
// The panel as it draws itself without the picture made ahead.
QImage drawnAfresh(TbsSkinStatusPanel* panel)
{
    // The prepared text is saved and put back, so the grab leaves the panel's state unchanged.
    const QString ahead = panel->preparedText();
    // A single figure space matches no clock text, which is always digits, so grab() has no
    // prepared picture to reuse and draws the text afresh.
    panel->prepareText(QStringLiteral("\u2007"));
    // Converted to RGB32 so it compares in the same format as sentToScreen's copy.
    const QImage image = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
    panel->prepareText(ahead);
    return image;
}

// The panel as its window's last repaint left it: what the screen was sent.
QImage sentToScreen(TbsSkinStatusPanel* panel)
{
    QWidget* window = panel->window();
    // The backing store's paint device is a QImage only on raster platforms; otherwise an empty
    // image comes back.
    const auto* pixels = dynamic_cast<const QImage*>(window->backingStore()->paintDevice());
    if (!pixels)
        return {};
    const qreal ratio = pixels->devicePixelRatio();
    // The backing store is in device pixels, so the panel's position in its window and its size
    // are scaled. At ratio 2, an 80x20 panel at (10,5) is the 160x40 area at (20,10).
    const QRect area(panel->mapTo(window, QPoint(0, 0)) * ratio, panel->size() * ratio);
    QImage image = pixels->copy(area).convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    return image;
}
} // namespace

void TestClock::panelNeverShowsAnotherSecond_data()
{
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QList<qint64>>("steps");

    QTest::newRow("each second on time") << ":" << QList<qint64>{1000, 1000, 1000};
    QTest::newRow("ticks late in the second") << ":" << QList<qint64>{1700, 1250};
    QTest::newRow("a tick before the second is over") << ":" << QList<qint64>{300, 300};
    QTest::newRow("a second skipped") << ":" << QList<qint64>{2000, 3000};
    QTest::newRow("clock set back a second") << ":" << QList<qint64>{1000, -1000, -1000};
    QTest::newRow("clock set back an hour") << ":" << QList<qint64>{-3600 * 1000, 1000};
    // 3601 s jumps past a whole hour plus one second, like a clock moving over daylight saving's
    // missing hour.
    QTest::newRow("daylight saving's hour passed over") << ":" << QList<qint64>{3601 * 1000, 1000};
    QTest::newRow("regional separator") << "." << QList<qint64>{1000, 2000, -1000};
}

void TestClock::panelNeverShowsAnotherSecond()
{
    QFETCH(QString, separator);
    QFETCH(QList<qint64>, steps);

    MainWindow w(separator);
    w.createWindows();
    w.form->showAtDesignPlace();
    QVERIFY(QTest::qWaitForWindowExposed(w.form));
    auto* panel = w.child<TbsSkinStatusPanel>("bsSkinStatusPanel2");
    // Two seconds to midnight, so the steps cross it.
    w.clock.setTime(QTime(23, 59, 58, 200));
    for (qint64 step : steps) {
        w.clock.advance(step);
        // The expected text is worked out from the clock's own time, so every step, however large
        // or backward, is checked against the time it reaches.
        const QString expected = formatClockText(w.clock.now().time(), separator);
        QCOMPARE(panel->text(), expected);
        // What was sent to the screen must match the panel drawn afresh, so a second prepared
        // ahead is never shown in place of the current one.
        QCOMPARE(sentToScreen(panel), drawnAfresh(panel));
    }
}

void TestClock::systemClockTicksJustAfterEachSecond()
{
    SystemClock clock;
    QList<QDateTime> seen;
    // The lambda reads the real clock at each tick, so the times recorded are the ones the panel
    // would be given.
    connect(&clock, &Clock::tick, this, [&] { seen.append(clock.now()); });
    // Three ticks should arrive well inside 5 s of the real clock.
    QTRY_VERIFY_WITH_TIMEOUT(seen.size() >= 3, 5000);
    for (qsizetype i = 0; i < seen.size(); ++i) {
        // A tick never comes before its second has begun, nor half a second late.
        QVERIFY2(seen[i].time().msec() < 500, qPrintable(seen[i].toString(u"hh:mm:ss.zzz")));
        if (i > 0)
            QCOMPARE(seen[i].toSecsSinceEpoch() - seen[i - 1].toSecsSinceEpoch(), 1);
    }
}

void TestClock::systemClockReadsLocalTime_data()
{
    QTest::addColumn<QByteArray>("zone");

    QTest::newRow("UTC") << QByteArray("UTC");
    QTest::newRow("east of UTC, no daylight saving") << QByteArray("Asia/Taipei");
    QTest::newRow("west of UTC, daylight saving") << QByteArray("America/New_York");
    QTest::newRow("half-hour offset") << QByteArray("Asia/Kolkata");
}

void TestClock::systemClockReadsLocalTime()
{
    QFETCH(QByteArray, zone);
    // The scope puts the caller's TZ back when the test ends.
    const ZoneScope scope(zone);

    SystemClock clock;
    // The wall clock read to the nanosecond on either side: Qt's own
    // currentDateTime() rounds to the nearest millisecond from Qt 6.8 on, and
    // may stand half a millisecond after the moment it was read.
    const auto before = std::chrono::system_clock::now();
    const QDateTime now = clock.now();
    const auto after = std::chrono::system_clock::now();
    const auto nanoseconds = [](std::chrono::system_clock::time_point t) {
        return qint64(
            std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
    };
    // The millisecond that had begun when the clock was read, never the next
    // (a second shown early would be the next one): it began before the
    // reading ended, and ended after the reading began.
    const qint64 shown = now.toMSecsSinceEpoch() * 1'000'000;
    // Example: for a reading taken between 12.3 and 12.4 ms past a second, millisecond 12 passes
    // both checks. 13 fails this one (13 > 12.4), and 11 fails the next (11 + 1 is not above
    // 12.3).
    QVERIFY2(shown <= nanoseconds(after), qPrintable(now.toString(u"hh:mm:ss.zzz")));
    QVERIFY2(shown + 1'000'000 > nanoseconds(before), qPrintable(now.toString(u"hh:mm:ss.zzz")));
    // The zone's offset at that moment, as Qt works it out from the zone's
    // rules: the time of day the clock text is made from follows from it.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(now.toMSecsSinceEpoch());
    QCOMPARE(now.offsetFromUtc(), local.offsetFromUtc());
    QCOMPARE(now.time(), local.time());
}

void TestClock::localTimeAcrossDaylightSavingAndMidnight_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("utc");
    QTest::addColumn<QString>("local");

    const QByteArray newYork("America/New_York");
    // Each row pairs a UTC instant with the local wall time it must read as. The New York rows
    // fall on both sides of the spring gap and of the repeated autumn hour.
    QTest::newRow("last second before the spring gap") << newYork << "2026-03-08T06:59:59.999Z"
                                                       << "2026-03-08 01:59:59";
    QTest::newRow("first second after it") << newYork << "2026-03-08T07:00:00.000Z"
                                           << "2026-03-08 03:00:00";
    QTest::newRow("last second of summer time") << newYork << "2026-11-01T05:59:59.500Z"
                                                << "2026-11-01 01:59:59";
    QTest::newRow("the hour again, in winter time") << newYork << "2026-11-01T06:00:00.000Z"
                                                    << "2026-11-01 01:00:00";
    // Lord Howe's daylight saving shifts the clock by half an hour rather than a full hour.
    QTest::newRow("half-hour daylight saving")
        << QByteArray("Australia/Lord_Howe") << "2026-10-03T15:30:00.000Z"
        << "2026-10-04 02:30:00";
    QTest::newRow("last second of the year")
        << QByteArray("Asia/Taipei") << "2026-12-31T15:59:59.999Z"
        << "2026-12-31 23:59:59";
    QTest::newRow("midnight, a new year") << QByteArray("Asia/Taipei") << "2026-12-31T16:00:00.000Z"
                                          << "2027-01-01 00:00:00";
    QTest::newRow("midnight, quarter-hour offset")
        << QByteArray("Asia/Kathmandu") << "2026-12-11T18:15:00.000Z"
        << "2026-12-12 00:00:00";
}

void TestClock::localTimeAcrossDaylightSavingAndMidnight()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, utc);
    QFETCH(QString, local);
    const ZoneScope scope(zone);

    // Parsed with milliseconds, which matter in rows that sit just before a boundary.
    const QDateTime moment = QDateTime::fromString(utc, Qt::ISODateWithMs);
    QVERIFY(moment.isValid());
    const QDateTime converted = SystemClock::localTimeAt(moment.toMSecsSinceEpoch());
    QCOMPARE(converted.toString(u"yyyy-MM-dd HH:mm:ss"), local);
    // The instant must come back unchanged, so a local hour that occurs twice still maps to a
    // single moment.
    QCOMPARE(converted.toMSecsSinceEpoch(), moment.toMSecsSinceEpoch());
}

void TestClock::panelShowsTheNewZoneFromTheNextSecond()
{
    // TZ stands in for the zone the system has chosen.
    const ZoneScope scope("Asia/Taipei");
    SystemClock clock;
    FixedRegionalSettings regional;
    MockUrlOpener urlOpener;
    // Form1 is passed to createForm. The guard is declared before form, so it runs after form is
    // destroyed and sets Form1 to nullptr.
    const auto forget = qScopeGuard([] { Form1 = nullptr; });
    // A real SystemClock is used here rather than the hand-set clock MainWindow provides.
    const std::unique_ptr<TForm1> form(createForm(Form1, clock, regional, urlOpener));
    form->showAtDesignPlace();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    auto* panel = form->findChild<TbsSkinStatusPanel*>(QStringLiteral("bsSkinStatusPanel2"));
    const auto timeIn = [](const char* zone) {
        // The expected text comes from Qt's zone rules for the named zone, independent of TZ.
        const QDateTime now = QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone(zone));
        return formatClockText(now.time(), QStringLiteral(":"));
    };
    QTRY_COMPARE(panel->text(), timeIn("Asia/Taipei"));

    // Another zone chosen: the next second is read in it.
    qputenv("TZ", "Europe/Paris");
    // No tzset() is called here: the new zone must reach the panel on its own, within 1.5 s, by
    // about the next tick.
    QTRY_COMPARE_WITH_TIMEOUT(panel->text(), timeIn("Europe/Paris"), 1500);
    // After the change of zone, the screen must still match a fresh drawing of the panel.
    QCOMPARE(sentToScreen(panel), drawnAfresh(panel));
}

VELMORA_TEST_MAIN(TestClock)
#include "tst_clock.moc"
