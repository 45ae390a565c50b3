#include "SessionActivation.h"
#include "TestMain.h"
#include "WindowActivation.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

using namespace std::chrono_literals;
using Start = SessionActivation::Start;

Q_DECLARE_METATYPE(std::optional<quint32>)

namespace {

constexpr char Name[] = "example.velmora.Test";
constexpr char Path[] = "/example/velmora/Test";

// A start made in a thread of its own, as a second process would make it:
// it waits for an answer that the first start gives in the test's thread.
class OtherStart
{
public:
    explicit OtherStart(SessionBus::PlatformData request = {},
                        std::chrono::milliseconds timeout = 20s)
        : m_thread([this, request, timeout] {
            SessionActivation start(Name, Path, request, timeout);
            m_start = start.start();
            m_done = true;
        })
    {
    }
    ~OtherStart() { m_thread.join(); }

    bool done() const { return m_done; }
    Start start() const { return m_start; }

private:
    std::atomic<bool> m_done = false;
    std::atomic<Start> m_start = Start::Alone;
    std::thread m_thread;
};

} // namespace

// Decided on a session bus of the test's own: who runs, who hands over, and
// what the running one is told.
class TestActivation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void firstStart_ownsTheName_nextHandsItsRequestOver();
    void startWhileTheFirstIsStarting_answeredOnceItServes();
    void ownerThatNeverAnswers_startRunsOnItsOwnAfterTheTimeout();
    void ownerEndingWithoutAnswer_nextStartTakesTheName();
    void withdrawn_nextStartRunsAsFirst();

    void startupTime_data();
    void startupTime();
    void startupRemoveMessage_data();
    void startupRemoveMessage();

private:
    QProcess m_bus;
};

void TestActivation::initTestCase()
{
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"),
                 QStringLiteral("--print-address")});
    QVERIFY2(m_bus.waitForStarted(), "dbus-daemon is not installed");
    QTRY_VERIFY(m_bus.canReadLine());
    // libdbus reads the address once, at its first connection.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.readLine().trimmed());
}

void TestActivation::cleanupTestCase()
{
    m_bus.terminate();
    m_bus.waitForFinished();
}

void TestActivation::firstStart_ownsTheName_nextHandsItsRequestOver()
{
    SessionActivation first(Name, Path, {});
    QCOMPARE(first.start(), Start::First);
    first.serve();
    QSignalSpy activated(&first, &SessionActivation::activated);

    {
        OtherStart second({"velmora-1_TIME42", "token-1"});
        QTRY_VERIFY(second.done());
        QCOMPARE(second.start(), Start::HandedOver);
    }
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.at(0).at(0).value<ActivationRequest>(),
             (ActivationRequest{"velmora-1_TIME42", "token-1"}));

    // And again: each start is answered, with nothing of the one before.
    OtherStart third;
    QTRY_VERIFY(third.done());
    QCOMPARE(third.start(), Start::HandedOver);
    QCOMPARE(activated.count(), 2);
    QCOMPARE(activated.at(1).at(0).value<ActivationRequest>(), ActivationRequest{});
}

void TestActivation::startWhileTheFirstIsStarting_answeredOnceItServes()
{
    SessionActivation first(Name, Path, {});
    QCOMPARE(first.start(), Start::First);
    QSignalSpy activated(&first, &SessionActivation::activated);

    OtherStart second({"while-starting", {}});
    // The call is on its way while the first builds its windows.
    QTest::qWait(300);
    QVERIFY(!second.done());
    first.serve();
    QTRY_VERIFY(second.done());
    QCOMPARE(second.start(), Start::HandedOver);
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.at(0).at(0).value<ActivationRequest>().startupId,
             QByteArray("while-starting"));
}

void TestActivation::ownerThatNeverAnswers_startRunsOnItsOwnAfterTheTimeout()
{
    SessionActivation hung(Name, Path, {});
    QCOMPARE(hung.start(), Start::First);

    QElapsedTimer clock;
    clock.start();
    OtherStart second({}, 500ms);
    QTRY_VERIFY_WITH_TIMEOUT(second.done(), 10000);
    QCOMPARE(second.start(), Start::Alone);
    QVERIFY2(clock.elapsed() >= 500, "ran before the owner had its time to answer");
}

void TestActivation::ownerEndingWithoutAnswer_nextStartTakesTheName()
{
    auto owner = std::make_unique<SessionActivation>(Name, Path, SessionBus::PlatformData{});
    QCOMPARE(owner->start(), Start::First);

    OtherStart second({}, 20s);
    QTest::qWait(300);
    QVERIFY(!second.done());
    owner.reset();
    QTRY_VERIFY_WITH_TIMEOUT(second.done(), 5000);
    QCOMPARE(second.start(), Start::First);
}

void TestActivation::withdrawn_nextStartRunsAsFirst()
{
    SessionActivation ending(Name, Path, {});
    QCOMPARE(ending.start(), Start::First);
    ending.serve();
    ending.withdraw();

    SessionActivation next(Name, Path, {}, 2s);
    QCOMPARE(next.start(), Start::First);
}

void TestActivation::startupTime_data()
{
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<std::optional<quint32>>("time");
    QTest::newRow("launcher's id")
        << QByteArray("openbox-12-host-velmora-0_TIME123456") << std::optional<quint32>(123456);
    QTest::newRow("largest X time")
        << QByteArray("x_TIME4294967295") << std::optional<quint32>(4294967295u);
    QTest::newRow("last _TIME counts")
        << QByteArray("a_TIME1-b_TIME77") << std::optional<quint32>(77);
    QTest::newRow("no _TIME") << QByteArray("velmora-1") << std::optional<quint32>();
    QTest::newRow("empty") << QByteArray() << std::optional<quint32>();
    QTest::newRow("nothing after _TIME") << QByteArray("x_TIME") << std::optional<quint32>();
    QTest::newRow("not only digits") << QByteArray("x_TIME12ab") << std::optional<quint32>();
    QTest::newRow("sign") << QByteArray("x_TIME-5") << std::optional<quint32>();
    QTest::newRow("beyond 32 bits") << QByteArray("x_TIME4294967296") << std::optional<quint32>();
    QTest::newRow("very long") << QByteArray("x_TIME" + QByteArray(40, '9'))
                               << std::optional<quint32>();
    QTest::newRow("zero, the current time") << QByteArray("x_TIME0") << std::optional<quint32>();
}

void TestActivation::startupTime()
{
    QFETCH(QByteArray, id);
    QFETCH(std::optional<quint32>, time);
    QCOMPARE(::startupTime(id), time);
}

void TestActivation::startupRemoveMessage_data()
{
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("plain") << QByteArray("velmora-1_TIME5")
                           << QByteArray("remove: ID=velmora-1_TIME5", 27);
    QTest::newRow("space") << QByteArray("a b") << QByteArray("remove: ID=\"a b\"", 17);
    QTest::newRow("quote and backslash")
        << QByteArray("a\"b\\c") << QByteArray("remove: ID=\"a\\\"b\\\\c\"", 21);
}

void TestActivation::startupRemoveMessage()
{
    QFETCH(QByteArray, id);
    QFETCH(QByteArray, message);
    // The closing nul is part of the message.
    QCOMPARE(::startupRemoveMessage(id), message);
}

VELMORA_TEST_MAIN(TestActivation)
#include "tst_activation.moc"
