/*
 * Tests CaretBlinkTimeout, which stops the caret blinking after Timeout without input and starts
 * it again on a key press. The tests watch this through the style hints' cursor flash time
 * dropping to 0 and then returning. Each test shows a form from Forms, puts focus in an edit and
 * uses PaintCounter to count the edit's repaints before and after the blink stops. darkColumns
 * checks a grabbed image to confirm the caret is still drawn.
 */
#include "CaretBlink.h"
#include "Forms.h"
#include "TestMain.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyleHints>

namespace {
using namespace std::chrono_literals;

// The idle time given to CaretBlinkTimeout. It is kept short so the QTRY waits for the flash time
// to reach 0 end within their default timeout.
constexpr auto Timeout = 600ms;

// Counts the repaints a widget gets; a blinking caret repaints its edit
// twice a second.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget* w)
        : m_widget(w)
    {
        // The filter sits on the watched widget itself.
        w->installEventFilter(this);
    }
    // Returns the paints counted since the last call and resets the count, so successive calls
    // bracket the waits between them.
    int take()
    {
        const int n = m_count;
        m_count = 0;
        return n;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint)
            ++m_count;
        // Returning false passes every event, Paint included, on to the widget.
        return false;
    }

private:
    QWidget* m_widget;
    int m_count = 0;
};

// How many columns of the edit's inside hold pixels darker than its
// background: with no text, only the caret draws there.
int darkColumns(QWidget* w)
{
    const QImage image = w->grab().toImage();
    // The background is sampled 4 pixels in from the right edge at half height, where an empty
    // edit shows neither text nor caret.
    const QRgb background = image.pixel(image.width() - 4, image.height() / 2);
    int columns = 0;
    // A 3-pixel border is skipped on every side so the edit's frame is not counted.
    for (int x = 3; x < image.width() - 3; ++x) {
        for (int y = 3; y < image.height() - 3; ++y) {
            // A pixel is dark when its gray level is more than 60 below the background's. One dark
            // pixel is enough to count its column, hence the break.
            if (qGray(image.pixel(x, y)) + 60 < qGray(background)) {
                ++columns;
                break;
            }
        }
    }
    return columns;
}
} // namespace

class TestCaretBlink : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnBrokenBindings(); }

    void idleEditStopsRepaintingWithCaretShown();
    void keyPressStartsBlinkingAgain();
    void popUpTextStopsBlinking();
};

void TestCaretBlink::idleEditStopsRepaintingWithCaretShown()
{
    const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    // A flash time of 0 would make the waits below empty and the checks meaningless.
    QVERIFY(flashTime > 0);
    Forms f;
    CaretBlinkTimeout blink(Timeout);
    f.form->showAtDesignPlace();
    QVERIFY(QTest::qWaitForWindowActive(f.form));
    auto* edit = f.child<QLineEdit>("SetTimeEdit1");
    // Cleared so that only the caret can draw dark pixels for darkColumns.
    edit->clear();
    QCOMPARE(QApplication::focusWidget(), edit);
    PaintCounter paints(edit);

    QTest::qWait(flashTime);
    QVERIFY2(paints.take() >= 1, "the caret blinks while the person is working");

    QTRY_COMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 0);
    // Throws away the paints counted while the timeout ran out, so only the idle span is measured.
    paints.take();
    QTest::qWait(2 * flashTime);
    QCOMPARE(paints.take(), 0);
    QVERIFY2(darkColumns(edit) >= 1, "the caret stays lit once it stops blinking");
}

void TestCaretBlink::keyPressStartsBlinkingAgain()
{
    const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    Forms f;
    CaretBlinkTimeout blink(Timeout);
    f.form->showAtDesignPlace();
    QVERIFY(QTest::qWaitForWindowActive(f.form));
    auto* edit = f.child<QLineEdit>("Tixitext1");
    edit->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 0);

    PaintCounter paints(edit);
    QTest::keyClick(edit, Qt::Key_End);
    // The original flash time must be back as soon as the key press is handled, with no event loop
    // run in between.
    QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), flashTime);
    paints.take();
    // One and a half flash periods, long enough for a blinking caret to repaint at least twice.
    QTest::qWait(flashTime + flashTime / 2);
    QVERIFY(paints.take() >= 2);
    // And it settles again.
    QTRY_COMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 0);
}

void TestCaretBlink::popUpTextStopsBlinking()
{
    Forms f;
    CaretBlinkTimeout blink(Timeout);
    f.popup->Show();
    QVERIFY(QTest::qWaitForWindowActive(f.popup));
    f.popup->Memo1->addLine(QStringLiteral("x"));
    QCOMPARE(QApplication::focusWidget(), f.popup->Memo1);
    // QPlainTextEdit paints its text and caret in its viewport, so that is where repaints are
    // counted.
    PaintCounter paints(f.popup->Memo1->viewport());
    QTest::qWait(QGuiApplication::styleHints()->cursorFlashTime());
    QVERIFY2(paints.take() >= 1, "the caret blinks while the message is new");
    QTRY_COMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 0);
    paints.take();
    // The flash time is already 0 here, so this waits 1200 ms.
    QTest::qWait(2 * QGuiApplication::styleHints()->cursorFlashTime() + 1200);
    QCOMPARE(paints.take(), 0);
}

VELMORA_TEST_MAIN(TestCaretBlink)
#include "tst_caretblink.moc"
