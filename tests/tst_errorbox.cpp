/*
 * Tests how the application reports errors: the static textFor rule that decides whether a message
 * gets a closing full stop, and the handling of an exception that escapes an event handler.
 * RecordingErrorBox overrides show so that each caption and text is appended to a list the test
 * owns. Each dispatch test installs one through setErrorBox before it queues timers that throw,
 * then polls until the expected entries appear.
 */
#include "Application.h"
#include "ErrorBox.h"
#include "TestMain.h"

#include <QTimer>
#include <stdexcept>

namespace {
struct Shown
{
    QString caption;
    QString text;
};

class RecordingErrorBox : public ErrorBox
{
public:
    explicit RecordingErrorBox(QList<Shown>* log)
        : m_log(log)
    {
    }
    void show(const QString& caption, const QString& text) override
    {
        m_log->append({caption, text});
    }

private:
    QList<Shown>* m_log;
};
} // namespace

class TestErrorBox : public QObject
{
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void escapedErrorIsShownAndDispatchGoesOn();
    void nonStandardExceptionIsShownToo();
};

// These rows show the rule: a full stop is added only when the last character sorts after '.'
// (U+002E). '!' (U+0021) and ')' (U+0029) stay as they are, while '?' (U+003F), '5' (U+0035),
// letters, Chinese and the emoji each gain one, and empty text stays empty.
void TestErrorBox::text_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");

    QTest::newRow("letter") << "Not enough timers available"
                            << "Not enough timers available.";
    QTest::newRow("full stop") << "Done."
                               << "Done.";
    QTest::newRow("exclamation sorts before the full stop") << "Stop!"
                                                            << "Stop!";
    QTest::newRow("question mark sorts after it") << "Really?"
                                                  << "Really?.";
    QTest::newRow("closing parenthesis") << "(none)"
                                         << "(none)";
    QTest::newRow("digit") << "Error 5"
                           << "Error 5.";
    QTest::newRow("Chinese") << "計時器不足"
                             << "計時器不足.";
    QTest::newRow("emoji, judged as one character")
        << QString::fromUtf8("boom \U0001F4A5") << QString::fromUtf8("boom \U0001F4A5.");
    QTest::newRow("empty") << ""
                           << "";
}

void TestErrorBox::text()
{
    QFETCH(QString, message);
    QFETCH(QString, expected);
    QCOMPARE(ErrorBox::textFor(message), expected);
}

void TestErrorBox::escapedErrorIsShownAndDispatchGoesOn()
{
    auto* app = qobject_cast<Application*>(qApp);
    QVERIFY(app);
    QList<Shown> shown;
    app->setErrorBox(std::make_unique<RecordingErrorBox>(&shown));

    int handlerSteps = 0;
    bool laterEventHandled = false;
    QTimer::singleShot(0, this, [&] {
        ++handlerSteps;
        throw std::runtime_error("Not enough timers available");
    });
    // This timer fires 10 ms after the throwing one, so seeing it run proves the event loop kept
    // dispatching after the exception.
    QTimer::singleShot(10, this, [&] { laterEventHandled = true; });

    QTRY_VERIFY(laterEventHandled);
    // The throwing handler ran exactly once and produced exactly one box, with the full stop added
    // to the exception's message.
    QCOMPARE(handlerSteps, 1);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].caption, QStringLiteral("Velmora"));
    QCOMPARE(shown[0].text, QStringLiteral("Not enough timers available."));
}

void TestErrorBox::nonStandardExceptionIsShownToo()
{
    auto* app = qobject_cast<Application*>(qApp);
    QList<Shown> shown;
    app->setErrorBox(std::make_unique<RecordingErrorBox>(&shown));
    // An int derives from no std::exception, yet a box with some non-empty text is still expected.
    QTimer::singleShot(0, this, [] { throw 42; });
    QTRY_COMPARE(shown.size(), 1);
    QCOMPARE(shown[0].caption, QStringLiteral("Velmora"));
    QVERIFY(!shown[0].text.isEmpty());
}

VELMORA_TEST_MAIN(TestErrorBox)
#include "tst_errorbox.moc"
