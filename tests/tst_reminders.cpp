/*
 * Drives the reminder window and its pop-up through the clock held by Forms, and checks when
 * reminder slots fire, what the pop-up shows, and where and how it shows and hides. The Reminders
 * fixture reaches a slot's widgets by object name, arms a slot by filling its two edits and
 * clicking its button, and steps the clock one second at a time. Slot state is read back only
 * through SlotView::armed, which stops the run when caption and edits disagree. The later tests
 * cover the pop-up's slide timer, its text box's scrolling, its accessible description and press
 * action, its native window, and the placement function across monitor layouts.
 */
#include "CoolTrayIcon.h"
#include "FakeStatusNotifierWatcher.h"
#include "Forms.h"
#include "TestMain.h"

#include "Accessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCloseEvent>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QWindow>

namespace {
// Captions the slot's button shows while disarmed (Start) and while armed (Stop); SlotView::armed
// tells the two states apart by them.
const QString Start = QStringLiteral("開始");
const QString Stop = QStringLiteral("停止");

// One reminder slot as a person sees it.
struct SlotView
{
    // The slot's time edit, message edit and toggle button, as looked up by Reminders::slot.
    QLineEdit* time;
    QLineEdit* message;
    QAbstractButton* button;

    // A slot counts as disarmed with caption Start and both edits enabled, and as armed with
    // caption Stop and both edits disabled. The caption cannot equal both, so the two flags are
    // never both true. Equal flags therefore means a mix such as Stop with an enabled edit, and
    // qFatal ends the run instead of returning either answer.
    bool armed() const
    {
        const bool disarmed = button->text() == Start && time->isEnabled() && message->isEnabled();
        const bool armedState =
            button->text() == Stop && !time->isEnabled() && !message->isEnabled();
        if (disarmed == armedState)
            qFatal("slot in neither state: caption %s", qPrintable(button->text()));
        return armedState;
    }
};

struct Reminders : Forms
{
    // The object names take the slot number as a suffix: n = 3 looks up SetTimeEdit3, Tixitext3
    // and bsSkinButton3 through child<>.
    SlotView slot(int n) const
    {
        const QByteArray digit = QByteArray::number(n);
        return {child<QLineEdit>(("SetTimeEdit" + digit).constData()),
                child<QLineEdit>(("Tixitext" + digit).constData()),
                child<QAbstractButton>(("bsSkinButton" + digit).constData())};
    }

    // Arms slot n for the given time text and message.
    void arm(int n, const QString& time, const QString& message)
    {
        // The edits are filled before the click, since arming disables them. The slot must be
        // disarmed beforehand: on an armed slot the click disarms it, as toggleArmsAndDisarms
        // shows.
        const SlotView s = slot(n);
        s.time->setText(time);
        s.message->setText(message);
        s.button->click();
    }

    // Lets the clock run second by second through the given span.
    void runClock(QTime from, int seconds)
    {
        // The setTime itself is a reached time, followed by one step per second. For example, from
        // 08:29:51 with 8 steps the last time reached is 08:29:59.
        clock.setTime(from);
        for (int i = 0; i < seconds; ++i)
            clock.advance(1000);
    }

    // After a firing this is the message followed by one newline.
    QString popupText() const { return Form2->Memo1->toPlainText(); }

    // Lets slot 1 fire with the message, the pop-up on screen.
    bool fire(const QString& message)
    {
        // Slot 1 is armed one second ahead of 11:00:00 and a single step reaches 11:00:01. The
        // result is whether the pop-up's window got exposed. Tests that fire a second time arm
        // slot 1 for 11:00:03 and advance 2000 ms.
        clock.setTime(QTime(11, 0, 0));
        arm(1, QStringLiteral("11:00:01"), message);
        clock.advance(1000);
        return QTest::qWaitForWindowExposed(popup);
    }

    // Where the pop-up's text box draws the character at a position, in its
    // viewport's coordinates, the part of the box the text shows in.
    QRect characterRect(int position) const
    {
        // Positions count QChars from the start of the document, so 0 is the message's first
        // character and message.size() - 1 its last, the trailing newline not counted.
        QTextCursor cursor(popup->Memo1->document());
        cursor.setPosition(position);
        return popup->Memo1->cursorRect(cursor);
    }
    // The viewport's own rect, with its origin at 0,0, in the same coordinates as characterRect,
    // so contains() tells whether a character is scrolled into sight.
    QRect view() const { return popup->Memo1->viewport()->rect(); }
};

// A message of several hundred characters, as a person types one: it wraps
// onto more lines than the pop-up's 150 pixels hold.
QString longMessage()
{
    // Sentences 1 to 9 are 31 characters and later ones 32. After sentence 12 the text is 375
    // characters, still under 380, so sentence 13 is added: 407 characters, and 406 once trimmed
    // drops the final space.
    QString message;
    for (int i = 1; message.size() < 380; ++i)
        message += QStringLiteral("Sentence %1 of a long reminder. ").arg(i);
    return message.trimmed();
}
} // namespace

// QTest runs the private slots in declaration order, each data-driven one once per row of its
// _data slot.
class TestReminders : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls init before every test function and every data row, so failOnBrokenBindings is
    // called before each of them.
    void init() { failOnBrokenBindings(); }

    void toggleArmsAndDisarms();
    void firesAtExactSecondAndDisarms();
    void neverFiresOnOtherForms_data();
    void neverFiresOnOtherForms();
    void defaultTextsFireAtMidnight();
    void armedInDueSecondWaitsForNextDay();
    void twoSlotsSameSecondBothFireLaterMessageShows();
    void emptyMessageShowsEmptyLine();
    void clockJumpingOverDueSecondDoesNotFire();
    void clockSteppedBackFiresOnce();
    void firesWhileMainWindowHidden();
    void slotsAreIndependent();

    void popupSlidesToRestingPlace();
    void popupShowsTextVerbatim_data();
    void popupShowsTextVerbatim();
    void popupDescribesItselfWithTheSpokenMessage_data();
    void popupDescribesItselfWithTheSpokenMessage();
    void popupClickHidesIt();
    void popupOtherMouseUseKeepsIt();
    void popupKeepsItsNativeWindowWhenClosed();
    void popupHasOneFixedSize();
    void popupKeptWhereMadeByWindowManager_isMadeWhereItShows();
    void popupPressActionHidesIt();
    void popupKeys();
    void popupOpensOnTheMessagesFirstLine_data();
    void popupOpensOnTheMessagesFirstLine();
    void popupRestOfALongMessageComesIntoView_data();
    void popupRestOfALongMessageComesIntoView();
    void placeOnScreen_data();
    void placeOnScreen();
    void popupPulledInsideKeepsItsDesignedPlace();
};

void TestReminders::toggleArmsAndDisarms()
{
    Reminders r;
    const SlotView s = r.slot(1);
    QVERIFY(!s.armed());
    s.button->click();
    QVERIFY(s.armed());
    // Arming with the untouched time leaves its default text 00:00:00, the time
    // defaultTextsFireAtMidnight relies on.
    QCOMPARE(s.time->text(), QStringLiteral("00:00:00"));
    s.button->click();
    QVERIFY(!s.armed());
    // Whatever the caption says other than the start caption disarms.
    s.button->click();
    // The third click armed the slot again. The caption is then changed from outside, and the next
    // click must still take the disarm path.
    s.button->setText(QStringLiteral("something else"));
    s.button->click();
    QCOMPARE(s.button->text(), Start);
    QVERIFY(!s.armed());
}

void TestReminders::firesAtExactSecondAndDisarms()
{
    Reminders r;
    r.clock.setTime(QTime(8, 29, 50));
    r.arm(1, QStringLiteral("08:30:00"), QStringLiteral("開會"));

    r.runClock(QTime(8, 29, 51), 8); // up to 08:29:59
    QVERIFY(!r.popup->isVisible());
    QVERIFY(r.slot(1).armed());

    // A time 3 ms into the due second fires at once: the match is on the second, and a setTime
    // alone is enough to trigger it.
    r.clock.setTime(QTime(8, 30, 0, 3));
    QVERIFY(r.popup->isVisible());
    QCOMPARE(r.popupText(), QStringLiteral("開會\n"));
    QVERIFY(!r.slot(1).armed());
    // Firing disarms the slot but leaves both edits' texts as they were, ready for arming again.
    QCOMPARE(r.slot(1).time->text(), QStringLiteral("08:30:00"));
    QCOMPARE(r.slot(1).message->text(), QStringLiteral("開會"));
    // The caret waits on the empty line after the message.
    QCOMPARE(r.popup->Memo1->textCursor().position(), r.popupText().size());
}

void TestReminders::neverFiresOnOtherForms_data()
{
    // Each row is a time text the form must never match: near misses of the two-digit HH:MM:SS
    // form of 08:30:00, values out of range, an empty text and full-width digits.
    QTest::addColumn<QString>("timeText");

    QTest::newRow("missing leading zero") << "8:30:00";
    QTest::newRow("no seconds") << "08:30";
    QTest::newRow("leading space") << " 8:30:00";
    QTest::newRow("trailing space") << "8:30:00 ";
    QTest::newRow("12-hour form") << "8:30 PM";
    QTest::newRow("hour 24") << "24:00:00";
    QTest::newRow("minute 60") << "08:60:00";
    QTest::newRow("second 60") << "08:30:60";
    QTest::newRow("empty") << "";
    QTest::newRow("other separator") << "08.30.00";
    QTest::newRow("full-width digits") << "０８:３０:００";
}

void TestReminders::neverFiresOnOtherForms()
{
    QFETCH(QString, timeText);
    Reminders r;
    r.clock.setTime(QTime(0, 0, 0));
    r.arm(3, timeText, QStringLiteral("never"));
    // Arming keeps the text exactly as typed, spaces included.
    QCOMPARE(r.slot(3).time->text(), timeText);
    r.runClock(QTime(0, 0, 0), 24 * 3600); // a whole day, every second of it
    QVERIFY(!r.popup->isVisible());
    // A text that never matches leaves the slot armed after a whole day, rather than disarming it.
    QVERIFY(r.slot(3).armed());
}

void TestReminders::defaultTextsFireAtMidnight()
{
    Reminders r;
    r.clock.setTime(QTime(23, 59, 58));
    // Slot 2 is armed with its untouched texts: time 00:00:00 and the form's default message.
    r.slot(2).button->click();
    // One step goes from 23:59:58 to 23:59:59. The advance that follows wraps the clock to
    // 00:00:00, the due second.
    r.runClock(QTime(23, 59, 58), 1);
    QVERIFY(!r.popup->isVisible());
    r.clock.advance(1000);
    QCOMPARE(r.form->clockText(), QStringLiteral("00:00:00"));
    QVERIFY(r.popup->isVisible());
    QCOMPARE(r.popupText(), QStringLiteral("請輸入要提醒的相關內容...\n"));
    QVERIFY(!r.slot(2).armed());
}

void TestReminders::armedInDueSecondWaitsForNextDay()
{
    Reminders r;
    r.clock.setTime(QTime(10, 0, 0, 200));
    r.arm(1, QStringLiteral("10:00:00"), QStringLiteral("tomorrow"));
    // Arming at 10:00:00.200 for 10:00:00 must not fire within that same second, even on a later
    // update inside it.
    r.clock.setTime(QTime(10, 0, 0, 900)); // same second, later in it
    QVERIFY(!r.popup->isVisible());
    // From 10:00:01, 86398 steps end at 09:59:59 on the next day. The following step reaches
    // 10:00:00 and fires.
    r.runClock(QTime(10, 0, 1), 24 * 3600 - 2); // up to 09:59:59 the next day
    QVERIFY(!r.popup->isVisible());
    QVERIFY(r.slot(1).armed());
    r.clock.advance(1000);
    QVERIFY(r.popup->isVisible());
    QCOMPARE(r.popupText(), QStringLiteral("tomorrow\n"));
}

void TestReminders::twoSlotsSameSecondBothFireLaterMessageShows()
{
    Reminders r;
    r.clock.setTime(QTime(12, 0, 0));
    r.arm(4, QStringLiteral("12:00:05"), QStringLiteral("four"));
    r.arm(2, QStringLiteral("12:00:05"), QStringLiteral("two"));
    // Both slots are due at 12:00:05. From 12:00:01, 4 steps end exactly there.
    r.runClock(QTime(12, 0, 1), 4);
    QVERIFY(!r.slot(2).armed());
    QVERIFY(!r.slot(4).armed());
    // Either firing order is accepted. The second firing replaces the first message rather than
    // adding to it.
    QVERIFY(r.popupText() == QStringLiteral("two\n") || r.popupText() == QStringLiteral("four\n"));
    // Only the message of the slot that fired last is left.
    QCOMPARE(r.popupText().count(u'\n'), 1);
}

void TestReminders::emptyMessageShowsEmptyLine()
{
    Reminders r;
    r.clock.setTime(QTime(7, 0, 0));
    r.arm(5, QStringLiteral("07:00:01"), QString());
    r.clock.advance(1000);
    QVERIFY(r.popup->isVisible());
    QCOMPARE(r.popupText(), QStringLiteral("\n"));
    // Two blocks: the empty message's line and the empty line after it, the same layout as for a
    // non-empty message.
    QCOMPARE(r.popup->Memo1->document()->blockCount(), 2);
}

void TestReminders::clockJumpingOverDueSecondDoesNotFire()
{
    Reminders r;
    r.clock.setTime(QTime(10, 0, 4));
    r.arm(1, QStringLiteral("10:00:05"), QStringLiteral("skipped"));
    // The clock goes from 10:00:04 straight to 10:00:06 and never shows 10:00:05. An hour of later
    // seconds does not catch up on the missed one.
    r.clock.setTime(QTime(10, 0, 6));
    r.runClock(QTime(10, 0, 6), 3600);
    QVERIFY(!r.popup->isVisible());
    QVERIFY(r.slot(1).armed());
}

void TestReminders::clockSteppedBackFiresOnce()
{
    Reminders r;
    QSignalSpy fired(r.form, &TForm1::clockTextChanged);
    r.clock.setTime(QTime(2, 30, 0));
    r.arm(1, QStringLiteral("02:30:05"), QStringLiteral("once"));
    r.runClock(QTime(2, 30, 1), 5); // fires at 02:30:05
    QVERIFY(r.popup->isVisible());
    // Hidden, so that a second firing would show the pop-up again.
    r.popup->hide();
    // The hour comes round again after a daylight-saving change.
    r.runClock(QTime(2, 0, 0), 3600);
    QVERIFY(!r.popup->isVisible());
    // The slot disarmed at its first firing, so when 02:30:05 comes round again there is nothing
    // armed to fire.
    QVERIFY(!r.slot(1).armed());
}

void TestReminders::firesWhileMainWindowHidden()
{
    // A notification area to hide the window into.
    FakeStatusNotifierWatcher tray;
    Reminders r;
    // QTRY_VERIFY processes events until the tray icon reports it is shown, before the window is
    // hidden into it.
    QTRY_VERIFY(r.form->CoolTrayIcon1->isShown());
    r.form->showAtDesignPlace();
    r.clock.setTime(QTime(9, 0, 0));
    r.arm(1, QStringLiteral("09:00:02"), QStringLiteral("hidden"));
    // Clicking the button named tp hides the main window, as the next check confirms.
    r.child<QAbstractButton>("tp")->click();
    QVERIFY(!r.form->isVisible());
    // The clock reaches 09:00:01, then the step to 09:00:02 fires while the form stays hidden.
    r.runClock(QTime(9, 0, 1), 1);
    QVERIFY(r.popup->isVisible());
    QVERIFY(!r.form->isVisible());
    QCOMPARE(r.popupText(), QStringLiteral("hidden\n"));
}

void TestReminders::slotsAreIndependent()
{
    Reminders r;
    r.clock.setTime(QTime(6, 0, 0));
    r.arm(1, QStringLiteral("06:00:01"), QStringLiteral("one"));
    r.arm(3, QStringLiteral("06:00:03"), QStringLiteral("three"));
    // Slot 5 is armed with its default texts and disarmed again. Its time is then set to 06:00:02
    // while it is disarmed.
    r.slot(5).button->click();
    r.slot(5).button->click(); // armed and disarmed again: never fires
    r.slot(5).time->setText(QStringLiteral("06:00:02"));

    // At 06:00:01 only slot 1 fires, and slot 3 stays armed.
    r.clock.advance(1000);
    QCOMPARE(r.popupText(), QStringLiteral("one\n"));
    QVERIFY(!r.slot(1).armed());
    QVERIFY(r.slot(3).armed());
    // At 06:00:02 slot 5 holds that time but is disarmed, so the pop-up keeps its earlier text.
    r.clock.advance(1000);
    QCOMPARE(r.popupText(), QStringLiteral("one\n"));
    r.clock.advance(1000);
    QCOMPARE(r.popupText(), QStringLiteral("three\n"));
    // Slots 2 and 4 were never armed, and the armed slots have fired, so every slot ends disarmed.
    for (int n : {1, 2, 3, 4, 5})
        QVERIFY(!r.slot(n).armed());
}

void TestReminders::popupSlidesToRestingPlace()
{
    Reminders r;
    QCOMPARE(r.popup->geometry(), QRect(830, 740, 200, 150));
    QCOMPARE(r.popup->windowFlags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
    // Each Timer1Timer call moves the pop-up 5 pixels up, x unchanged. After 25 ticks y is 740 -
    // 125 = 615.
    for (int tick = 1; tick <= 25; ++tick) {
        r.popup->Timer1Timer();
        QCOMPARE(r.popup->y(), 740 - 5 * tick);
        QCOMPARE(r.popup->x(), 830);
    }
    // A 26th tick leaves the pop-up at 615, its resting place. The whole slide runs on the hidden
    // pop-up without showing it.
    r.popup->Timer1Timer();
    QCOMPARE(r.popup->geometry(), QRect(830, 615, 200, 150));
    QVERIFY(!r.popup->isVisible());

    // And on its own timer, hidden all along.
    Reminders timed;
    // The pop-up's own timer reaches the same place within 10 s, with no ticks called by hand.
    QTRY_COMPARE_WITH_TIMEOUT(timed.popup->pos(), QPoint(830, 615), 10000);
    QVERIFY(!timed.popup->isVisible());
}

void TestReminders::popupShowsTextVerbatim_data()
{
    QTest::addColumn<QString>("message");

    // Rows a rich-text or terminal view would change: markup and an entity, a right-to-left
    // override, a joined emoji sequence, control and escape characters, and a text over 1 MiB.
    QTest::newRow("markup") << "<b>x</b> <img src=\"file:///etc/passwd\"> &amp;";
    QTest::newRow("right to left") << "\u202Eשלום עולם";
    QTest::newRow("emoji") << QString::fromUtf8(
        "\U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F600");
    // The literal is split so that the hex escape \x01 stops before the b. Otherwise \x01b would
    // be read as one escape.
    QTest::newRow("control characters") << QStringLiteral("a\x01"
                                                          "b\tc\x1b[31m");
    QString big;
    // Appends the phrase until the text holds at least 1024 * 1024 QChars.
    while (big.size() < 1024 * 1024)
        big += QStringLiteral("很長的提醒 long reminder ");
    QTest::newRow("1 MB") << big;
}

void TestReminders::popupShowsTextVerbatim()
{
    QFETCH(QString, message);
    Reminders r;
    r.clock.setTime(QTime(11, 0, 0));
    r.arm(1, QStringLiteral("11:00:01"), message);
    QCOMPARE(r.slot(1).message->text(), message);
    r.clock.advance(1000);
    QVERIFY(r.popup->isVisible());
    // QVERIFY is used because on failure it prints no values, where QCOMPARE would print both
    // strings, the 1 MiB row included.
    QVERIFY(r.popupText() == message + u'\n');
}

void TestReminders::popupDescribesItselfWithTheSpokenMessage_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("spoken");

    // A message of at most n QChars is described whole. A longer one is cut to n and followed by
    // an ellipsis.
    const qsizetype n = TForm2::SpokenCharacters;
    const QString ellipsis = QStringLiteral("…");
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("short") << QStringLiteral("開會 <b>x</b>") << QStringLiteral("開會 <b>x</b>");
    QTest::newRow("as long as is spoken") << QString(n, u'一') << QString(n, u'一');
    QTest::newRow("one character longer") << QString(n + 1, u'一') << QString(n, u'一') + ellipsis;
    // A character of several code units at the cut is spoken whole or not at
    // all.
    QTest::newRow("family at the cut") << QString(n - 1, u'一') + family + QStringLiteral("x")
                                       << QString(n - 1, u'一') + family + ellipsis;
    QString big;
    while (big.size() < 1024 * 1024)
        big += QStringLiteral("很長的提醒 long reminder ");
    // The filler holds only single-unit characters, so a plain cut at n splits no character.
    QTest::newRow("1 MB") << big << big.left(n) + ellipsis;
}

void TestReminders::popupDescribesItselfWithTheSpokenMessage()
{
    QFETCH(QString, message);
    QFETCH(QString, spoken);
    Reminders r;
    // A stale description is set first, so each row shows that the firing replaces it, with an
    // empty text too.
    r.popup->setAccessibleDescription(QStringLiteral("an earlier message"));
    r.clock.setTime(QTime(11, 0, 0));
    r.arm(1, QStringLiteral("11:00:01"), message);
    r.clock.advance(1000);
    QVERIFY(r.popup->isVisible());
    // Once the slot has filled the pop-up, not when it showed it.
    QTRY_COMPARE(r.popup->accessibleDescription(), spoken);
    QVERIFY(r.popupText() == message + u'\n');
}

void TestReminders::popupClickHidesIt()
{
    Reminders r;
    r.form->showAtDesignPlace();
    r.clock.setTime(QTime(11, 0, 0));
    r.arm(1, QStringLiteral("11:00:01"), QStringLiteral("click me"));
    r.clock.advance(1000);
    QVERIFY(QTest::qWaitForWindowExposed(r.popup));
    // A left click inside the text box's viewport hides the pop-up and leaves the main window
    // shown.
    QTest::mouseClick(r.popup->Memo1->viewport(), Qt::LeftButton, {}, QPoint(50, 50));
    QVERIFY(!r.popup->isVisible());
    QVERIFY(r.form->isVisible());

    // Shown again at the same place, with the new message alone.
    const QPoint place = r.popup->pos();
    // Slot 1 disarmed when it fired, so it can be armed again. A single 2000 ms advance goes from
    // 11:00:01 to 11:00:03.
    r.arm(1, QStringLiteral("11:00:03"), QStringLiteral("again"));
    r.clock.advance(2000);
    QVERIFY(r.popup->isVisible());
    QCOMPARE(r.popup->pos(), place);
    QCOMPARE(r.popupText(), QStringLiteral("again\n"));

    // A close request from the window manager hides it the same way.
    r.popup->close();
    QVERIFY(!r.popup->isVisible());
}

void TestReminders::popupKeepsItsNativeWindowWhenClosed()
{
    // Building a new native window at every reminder costs the window system
    // a whole new window to manage, on the firing path.
    Reminders r;
    r.popup->Show();
    QVERIFY(QTest::qWaitForWindowExposed(r.popup));
    QWindow* window = r.popup->windowHandle();
    // The checks compare pointers: hiding must neither replace the QWindow nor drop its platform
    // window.
    QPlatformWindow* native = window->handle();
    QVERIFY(native);

    QTest::mouseClick(r.popup->Memo1->viewport(), Qt::LeftButton, {}, QPoint(50, 50));
    QVERIFY(!r.popup->isVisible());
    QCOMPARE(r.popup->windowHandle(), window);
    QCOMPARE(window->handle(), native);

    r.popup->Show();
    QVERIFY(QTest::qWaitForWindowExposed(r.popup));
    // The window manager's close request, as the window system delivers it.
    QCloseEvent request;
    // Sent to the QWindow rather than to the widget.
    QCoreApplication::sendEvent(window, &request);
    QVERIFY(!r.popup->isVisible());
    QCOMPARE(r.popup->windowHandle(), window);
    QCOMPARE(window->handle(), native);
}

void TestReminders::popupOtherMouseUseKeepsIt()
{
    Reminders r;
    r.popup->Show();
    QVERIFY(QTest::qWaitForWindowExposed(r.popup));
    QWidget* viewport = r.popup->Memo1->viewport();

    // Only a full left click hides it. Right and middle clicks leave it shown, and so does a left
    // press released at x 500, outside the 200-pixel-wide pop-up.
    QTest::mouseClick(viewport, Qt::RightButton, {}, QPoint(50, 50));
    QVERIFY(r.popup->isVisible());
    QTest::mouseClick(viewport, Qt::MiddleButton, {}, QPoint(50, 50));
    QVERIFY(r.popup->isVisible());
    // Pressed inside, released outside: no click.
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(500, 50));
    QVERIFY(r.popup->isVisible());
}

void TestReminders::popupKeys()
{
    Reminders r;
    r.popup->Show();
    r.popup->Memo1->clear();
    // The box is cleared and given the single line x, so the text must still begin with x and a
    // newline after the keys.
    r.popup->Memo1->addLine(QStringLiteral("x"));
    QTest::keyClick(r.popup->Memo1, Qt::Key_Tab);
    QTest::keyClicks(r.popup->Memo1, QStringLiteral("y"));
    QTest::keyClick(r.popup->Memo1, Qt::Key_Return);
    // Tab must not insert a tab character into the box.
    QVERIFY(!r.popupText().contains(u'\t'));
    QVERIFY(r.popupText().startsWith(QStringLiteral("x\n")));
}

void TestReminders::popupOpensOnTheMessagesFirstLine_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("fits");

    // Three ways not to fit: words that wrap, a run of ideographs with no break point, and one
    // unbroken word that must wrap too, since no horizontal scroll bar may show.
    QTest::newRow("short") << QStringLiteral("開會 meeting") << true;
    QTest::newRow("380 characters of words") << longMessage() << false;
    QTest::newRow("300 Chinese characters, no spaces") << QString(300, u'提') << false;
    QTest::newRow("one word of 600 letters") << QString(600, u'x') << false;
}

void TestReminders::popupOpensOnTheMessagesFirstLine()
{
    QFETCH(QString, message);
    QFETCH(bool, fits);
    Reminders r;
    QVERIFY(r.fire(message));
    TMemo* memo = r.popup->Memo1;

    // The caret after the message, on the empty line that follows it.
    QCOMPARE(memo->textCursor().position(), message.size() + 1);
    // Neither scroll bar shows, even when the text is longer than the box.
    QVERIFY(!memo->verticalScrollBar()->isVisible());
    QVERIFY(!memo->horizontalScrollBar()->isVisible());

    // The message's first line on the box's first line.
    const QRect first = r.characterRect(0);
    QVERIFY2(r.view().contains(first),
             qPrintable(QStringLiteral("first character at %1,%2").arg(first.x()).arg(first.y())));
    // The first character's top lies within its own height of the view's top, so the box is not
    // scrolled down by even one line.
    QVERIFY(first.top() < first.height());

    // Its last character in view if it fits, else below the box.
    const QRect last = r.characterRect(int(message.size()) - 1);
    if (fits)
        QVERIFY(r.view().contains(last));
    else
        QVERIFY2(last.top() >= r.view().bottom(),
                 qPrintable(QStringLiteral("last character at y %1 of a view %2 high")
                                .arg(last.top())
                                .arg(r.view().height())));
}

void TestReminders::popupRestOfALongMessageComesIntoView_data()
{
    QTest::addColumn<QString>("way");

    QTest::newRow("caret moved down") << QStringLiteral("down");
    QTest::newRow("caret moved to the end") << QStringLiteral("ctrl+end");
    QTest::newRow("wheel turned") << QStringLiteral("wheel");
}

void TestReminders::popupRestOfALongMessageComesIntoView()
{
    QFETCH(QString, way);
    const QString message = longMessage();
    Reminders r;
    QVERIFY(r.fire(message));
    TMemo* memo = r.popup->Memo1;
    const int lastCharacter = int(message.size()) - 1;
    QVERIFY(!r.view().contains(r.characterRect(lastCharacter)));

    if (way == QLatin1String("down")) {
        // The key rows send the key to the box itself, and the wheel row sends wheel events to its
        // viewport.
        QTest::keyClick(memo, Qt::Key_Down);
    } else if (way == QLatin1String("ctrl+end")) {
        QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    } else {
        // Enough notches for any message that fills a few boxes.
        for (int notch = 0; notch < 10; ++notch) {
            const QPoint at = r.view().center();
            // A negative angle delta of one DefaultDeltasPerStep is one notch toward the end of
            // the text.
            QWheelEvent wheel(at, memo->viewport()->mapToGlobal(at), QPoint(),
                              QPoint(0, -QWheelEvent::DefaultDeltasPerStep), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(memo->viewport(), &wheel);
        }
    }
    QTRY_VERIFY(r.view().contains(r.characterRect(lastCharacter)));
    // The first character has left the view, so the box scrolled rather than grew.
    QVERIFY(!r.view().contains(r.characterRect(0)));
    // Only the view moved: the text is as it was.
    QCOMPARE(r.popupText(), message + u'\n');

    // The next reminder opens on its own first line again.
    r.arm(1, QStringLiteral("11:00:03"), message);
    r.clock.advance(2000);
    QCOMPARE(r.popupText(), message + u'\n');
    QVERIFY(r.view().contains(r.characterRect(0)));
    QVERIFY(!r.view().contains(r.characterRect(lastCharacter)));
}

void TestReminders::placeOnScreen_data()
{
    using Monitor = ScreenAreas::Monitor;
    // Each Monitor is written as a full rect, the rect left for windows, and a flag, with true on
    // the monitor the rows call primary. The window is 200 by 150 and its designed place 830,615,
    // so it needs its monitor to reach 1030 across and 765 down.
    QTest::addColumn<QList<Monitor>>("monitors");
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<QPoint>("expected");

    const QPoint designed(830, 615);
    const QRect main(353, 190, 523, 266);
    const Monitor big{{0, 0, 1280, 1024}, {0, 0, 1280, 994}, true};
    const auto only = [](const QRect& area) {
        return QList<Monitor>{{area, area, true}};
    };
    QTest::newRow("fits: the designed place") << QList<Monitor>{big} << main << designed;
    // The monitor is 1030 by 765, exactly the designed place's right and bottom edges, so the
    // designed place is kept.
    QTest::newRow("exactly fits") << only({0, 0, 1030, 765}) << main << designed;
    // The narrow row pulls x in to 1024 - 200 = 824. The panel row also pulls y up to 740 - 150 =
    // 590.
    QTest::newRow("narrow monitor") << only({0, 0, 1024, 994}) << main << QPoint(824, 615);
    QTest::newRow("low monitor with a panel")
        << QList<Monitor>{{{0, 0, 1024, 768}, {0, 0, 1024, 740}, true}} << main << QPoint(824, 590);
    // The designed place is wholly past an 800 by 600 monitor, which gives 800 - 200 = 600 and 600
    // - 150 = 450.
    QTest::newRow("wholly outside a small monitor")
        << only({0, 0, 800, 600}) << main << QPoint(600, 450);
    QTest::newRow("monitor smaller than the window keeps its corner seen")
        << only({0, 0, 160, 120}) << main << QPoint(0, 0);

    // The designed place is an offset from the corner of the monitor the
    // person works on.
    const Monitor left{{0, 0, 1280, 1024}, {0, 0, 1280, 994}, false};
    const Monitor rightPrimary{{1280, 0, 1280, 1024}, {1280, 0, 1280, 1024}, true};
    // The offset 830 is taken from the right monitor's left edge at 1280, giving 2110.
    QTest::newRow("primary on the right")
        << QList<Monitor>{left, rightPrimary} << main.translated(1280, 0) << QPoint(2110, 615);
    QTest::newRow("main window on the left of a primary on the right")
        << QList<Monitor>{left, rightPrimary} << main << designed;
    QTest::newRow("main window on no monitor: the primary")
        << QList<Monitor>{left, rightPrimary} << main.translated(-3000, 0) << QPoint(2110, 615);
    // The main window at x 1500 lies on the second monitor, so the offset is taken from 1280. That
    // monitor is 1080 high, so y 615 fits.
    QTest::newRow("carried to the main window's monitor, same offset")
        << QList<Monitor>{big, {{1280, 0, 1920, 1080}, {1280, 0, 1920, 1080}, false}}
        << QRect(1500, 100, 523, 266) << QPoint(2110, 615);
    // The monitor spans 1280 to 2080 across, so x becomes 2080 - 200 = 1880, and it is 600 high,
    // so y becomes 450.
    QTest::newRow("carried and pulled inside")
        << QList<Monitor>{big, {{1280, 0, 800, 600}, {1280, 0, 800, 600}, false}}
        << QRect(1300, 100, 523, 266) << QPoint(1880, 450);
    // The usable area runs from -768 to -28 down. The designed y is -768 + 615 = -153, whose
    // bottom -3 overhangs, so y becomes -28 - 150 = -178 and x becomes 824.
    QTest::newRow("monitor above the primary")
        << QList<Monitor>{big, {{0, -768, 1024, 768}, {0, -768, 1024, 740}, false}}
        << QRect(100, -700, 523, 266) << QPoint(824, -178);
    QTest::newRow("no monitor at all") << QList<Monitor>{} << main << designed;
}

void TestReminders::placeOnScreen()
{
    QFETCH(QList<ScreenAreas::Monitor>, monitors);
    QFETCH(QRect, anchor);
    QFETCH(QPoint, expected);
    // The place and size are passed straight in, so no window or screen is needed. Only the
    // position may change, never the size.
    QCOMPARE(TForm2::placeOnScreen(QPoint(830, 615), QSize(200, 150), monitors, anchor),
             QRect(expected, QSize(200, 150)));
}

void TestReminders::popupPulledInsideKeepsItsDesignedPlace()
{
    Reminders r;
    // 26 ticks end the slide at 830,615, as in popupSlidesToRestingPlace.
    for (int tick = 0; tick < 26; ++tick)
        r.popup->Timer1Timer();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // A screen that holds the designed place gives nothing to pull inside, so the test is skipped.
    if (area.contains(QRect(830, 615, 200, 150)))
        QSKIP("the screen is large enough for the designed place");
    // The pop-up is shown twice, with Memo1Click between the showings. The pulled-in place must
    // not replace designedPlace, so the second showing starts again from 830,615.
    for (int showing = 0; showing < 2; ++showing) {
        r.popup->Show();
        QVERIFY(area.contains(r.popup->geometry()));
        QCOMPARE(r.popup->size(), QSize(200, 150));
        QCOMPARE(r.popup->designedPlace(), QPoint(830, 615));
        r.popup->Memo1Click();
    }
}

void TestReminders::popupHasOneFixedSize()
{
    // The size hints a compositor reads: a window that can take one size
    // only is floated at it, never tiled or stretched.
    Reminders r;
    QCOMPARE(r.popup->minimumSize(), QSize(200, 150));
    QCOMPARE(r.popup->maximumSize(), QSize(200, 150));
    r.popup->Show();
    QVERIFY(QTest::qWaitForWindowExposed(r.popup));
    // The QWindow's own limits are checked as well, after exposure.
    QCOMPARE(r.popup->windowHandle()->minimumSize(), QSize(200, 150));
    QCOMPARE(r.popup->windowHandle()->maximumSize(), QSize(200, 150));
}

void TestReminders::popupKeptWhereMadeByWindowManager_isMadeWhereItShows()
{
    // A window manager that leaves a hidden window where it was made (as
    // weston's X server does) answers the first step of the slide with the
    // window's old place.
    Reminders r;
    QVERIFY(r.popup->windowHandle());
    r.popup->Timer1Timer();
    // A spontaneous move event back to the starting place is delivered to the QWindow, as if from
    // the window system, after the first tick moved the pop-up up.
    QMoveEvent stayed(QPoint(830, 740), QPoint(830, 740));
    QSpontaneKeyEvent::setSpontaneous(&stayed);
    qApp->notify(r.popup->windowHandle(), &stayed);
    // After that answer the pop-up gives up its native window, so windowHandle becomes null, while
    // keeping the moved x and the higher y.
    QTRY_VERIFY(!r.popup->windowHandle());
    QCOMPARE(r.popup->x(), 830);
    QVERIFY(r.popup->y() < 740);

    // The slide goes on in the program's own record of the place.
    QTRY_COMPARE_WITH_TIMEOUT(r.popup->pos(), QPoint(830, 615), 10000);
    QVERIFY(!r.popup->windowHandle());

    // ...and the window is made there when it shows, and let go again when
    // it is hidden, for a place the program may give it while hidden.
    // (Pulled onto this test's smaller screen as it shows.)
    r.popup->Show();
    QVERIFY(QTest::qWaitForWindowExposed(r.popup));
    const QRect shown = r.popup->geometry();
    // The window made at showing has the widget's geometry from the start.
    QCOMPARE(r.popup->windowHandle()->geometry(), shown);
    QTest::mouseClick(r.popup->Memo1->viewport(), Qt::LeftButton, {}, QPoint(50, 50));
    QVERIFY(!r.popup->isVisible());
    // Hiding lets the window go again, and the next showing makes it at the same geometry.
    QTRY_VERIFY(!r.popup->windowHandle());
    r.popup->Show();
    QVERIFY(QTest::qWaitForWindowExposed(r.popup));
    QCOMPARE(r.popup->windowHandle()->geometry(), shown);
}

void TestReminders::popupPressActionHidesIt()
{
    // A screen reader, or a desktop without a pointer, does a click's work
    // with the notification's press action.
    Accessibility accessibility({{QStringLiteral("TForm2"), QAccessible::Notification}});
    Reminders r;
    r.form->showAtDesignPlace();
    r.popup->Show();
    QVERIFY(QTest::qWaitForWindowExposed(r.popup));
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(r.popup);
    QVERIFY(iface && iface->actionInterface());
    QCOMPARE(iface->role(), QAccessible::Notification);
    QVERIFY(iface->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::pressAction()));
    // The press action hides the pop-up and, as a click does, leaves the main form shown.
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(!r.popup->isVisible());
    QVERIFY(r.form->isVisible());
}

VELMORA_TEST_MAIN_ON_PRIVATE_BUS(TestReminders)
#include "tst_reminders.moc"
