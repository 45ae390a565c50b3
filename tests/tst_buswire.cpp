/*
 * Tests BusWire, the launcher's hand-written bus call, against a private dbus-daemon that
 * initTestCase starts and cleanupTestCase stops. The daemon's address is also put in the
 * environment for SessionActivation, the running program's side. unixSocketOf is checked alone
 * against a table of addresses. The other tests run BusWire::activate against a SessionActivation
 * that holds Name on the same bus. The call runs on a LauncherCall thread while QTRY macros spin
 * the test thread's event loop, where the running program answers, and each test checks the
 * Outcome it returns.
 */
#include "BusWire.h"
#include "SessionActivation.h"
#include "TestMain.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

using namespace std::chrono_literals;
using Outcome = BusWire::Outcome;

// Both types are used as QTest data columns and compared with QCOMPARE, which needs them known to
// Qt's meta-type system.
Q_DECLARE_METATYPE(std::optional<std::string>)
Q_DECLARE_METATYPE(BusWire::Outcome)

namespace {

// The bus name and object path used by both the launcher's request and the running
// SessionActivation; a call only reaches the program if the two agree.
constexpr char Name[] = "example.velmora.WireTest";
constexpr char Path[] = "/example/velmora/WireTest";

// The launcher's call made on a thread of its own, as the launcher process
// would make it, while the running program answers in the test's thread.
class LauncherCall
{
public:
    // The thread starts inside the member initializer. m_thread is declared after m_done and
    // m_outcome, so both are initialized before the thread can write them.
    LauncherCall(std::string address, BusWire::Request request, std::chrono::milliseconds timeout)
        : m_thread([this, address = std::move(address), request = std::move(request), timeout] {
            m_outcome = BusWire::activate(address, request, timeout);
            m_done = true;
        })
    {
    }
    // Joining here makes a test that fails early still wait for the call to end before the members
    // the thread writes are destroyed.
    ~LauncherCall() { m_thread.join(); }

    bool done() const { return m_done; }
    Outcome outcome() const { return m_outcome; }

private:
    // Atomic because the worker thread writes them while the test thread polls done() and reads
    // outcome(). m_outcome is stored before m_done, so once done() is true, outcome() is the
    // call's result; until then it reads Unsupported.
    std::atomic<bool> m_done = false;
    std::atomic<Outcome> m_outcome = Outcome::Unsupported;
    std::thread m_thread;
};

// Both strings default to empty. The running side then receives an empty ActivationRequest, as the
// "nothing" row shows.
BusWire::Request request(std::string startupId = {}, std::string token = {})
{
    return {Name, Path, {std::move(startupId), std::move(token)}};
}

} // namespace

// The launcher's hand-written call, against a real bus and the running
// program's own side of it.
class TestBusWire : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void socketOfAddress_data();
    void socketOfAddress();

    void runningProgram_getsTheRequestAsSent_data();
    void runningProgram_getsTheRequestAsSent();
    void noRunningProgram_noOwnerAtOnce();
    void ownerThatNeverAnswers_notAnsweredAfterTheTimeout();
    void ownerEndingWithoutAnswer_noOwner();
    void busThatCannotBeReached_unsupported_data();
    void busThatCannotBeReached_unsupported();

private:
    QProcess m_bus;
    std::string m_address;
};

void TestBusWire::initTestCase()
{
    // --nofork keeps the daemon a child of this QProcess, so terminate() in cleanupTestCase
    // reaches it. --print-address writes the bus address to stdout as one line.
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"),
                 QStringLiteral("--print-address")});
    QVERIFY2(m_bus.waitForStarted(), "dbus-daemon is not installed");
    // Spins the event loop until the address line has arrived, or the macro's default timeout runs
    // out.
    QTRY_VERIFY(m_bus.canReadLine());
    // trimmed() drops the line's trailing newline.
    m_address = m_bus.readLine().trimmed().toStdString();
    // The running program's side connects with libdbus, which reads this.
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(m_address));
}

void TestBusWire::cleanupTestCase()
{
    m_bus.terminate();
    m_bus.waitForFinished();
}

void TestBusWire::socketOfAddress_data()
{
    using namespace std::string_literals;
    // nullopt stands for an address with no usable Unix socket.
    QTest::addColumn<std::string>("address");
    QTest::addColumn<std::optional<std::string>>("socket");
    QTest::newRow("a user's bus") << "unix:path=/run/user/1000/bus"s
                                  << std::optional("/run/user/1000/bus"s);
    QTest::newRow("with its guid")
        << "unix:path=/tmp/bus,guid=0123abcd"s << std::optional("/tmp/bus"s);
    QTest::newRow("guid first") << "unix:guid=0123abcd,path=/tmp/bus"s
                                << std::optional("/tmp/bus"s);
    // An abstract socket comes back as its name after a leading NUL byte, the form Linux uses for
    // abstract socket addresses.
    QTest::newRow("abstract socket")
        << "unix:abstract=/tmp/dbus-AbC,guid=1"s << std::optional("\0/tmp/dbus-AbC"s);
    // The escapes %20, %2c and %25 decode to a space, a comma and a percent sign.
    QTest::newRow("escaped bytes")
        << "unix:path=/tmp/a%20b%2cc%25"s << std::optional("/tmp/a b,c%"s);
    // Entries are separated by semicolons; the tcp entry is skipped and the first unix entry is
    // taken.
    QTest::newRow("first entry we can use")
        << "tcp:host=localhost,port=1;unix:path=/p"s << std::optional("/p"s);
    QTest::newRow("only tcp") << "tcp:host=localhost,port=4000"s << std::optional<std::string>();
    QTest::newRow("runtime folder form") << "unix:runtime=yes"s << std::optional<std::string>();
    QTest::newRow("empty path") << "unix:path="s << std::optional<std::string>();
    // A percent escape needs two hex digits; a cut-short or non-hex escape rejects the whole
    // address rather than passing the bytes through.
    QTest::newRow("escape cut short") << "unix:path=/tmp/a%2"s << std::optional<std::string>();
    QTest::newRow("escape not hex") << "unix:path=/tmp/a%zz"s << std::optional<std::string>();
    QTest::newRow("nothing") << ""s << std::optional<std::string>();
    QTest::newRow("no value") << "unix:path"s << std::optional<std::string>();
}

void TestBusWire::socketOfAddress()
{
    QFETCH(std::string, address);
    QFETCH(std::optional<std::string>, socket);
    QCOMPARE(BusWire::unixSocketOf(address), socket);
}

void TestBusWire::runningProgram_getsTheRequestAsSent_data()
{
    QTest::addColumn<std::string>("startupId");
    QTest::addColumn<std::string>("token");
    QTest::addColumn<ActivationRequest>("received");
    QTest::newRow("nothing") << std::string() << std::string() << ActivationRequest{};
    QTest::newRow("launcher's id and token")
        << std::string("openbox-12-host-velmora-0_TIME123456") << std::string("token-1")
        << ActivationRequest{"openbox-12-host-velmora-0_TIME123456", "token-1"};
    QTest::newRow("token only") << std::string() << std::string("t") << ActivationRequest{{}, "t"};
    // One string with quotes, a backslash, CJK text, control characters and the address
    // separators, sent in both fields, to check that the message carries bytes unchanged.
    const std::string odd = "\"quoted\" \\ 提醒\n\t;,=%";
    QTest::newRow("quotes, backslash, Chinese, control characters")
        << odd << odd
        << ActivationRequest{QByteArray::fromStdString(odd), QByteArray::fromStdString(odd)};
    // Each string's length is one of the things a hand-made message has to
    // get right, and its padding after it.
    for (const int length : {1, 2, 3, 7, 8, 9})
        QTest::addRow("id of %d bytes", length) << std::string(length, 'i') << std::string("k")
                                                << ActivationRequest{QByteArray(length, 'i'), "k"};
    // The running program takes ids of up to 1024 bytes; a larger one still
    // activates it, without the id.
    const std::string longest(1024, 'x');
    QTest::newRow("1024 byte id") << longest << std::string("k")
                                  << ActivationRequest{QByteArray::fromStdString(longest), "k"};
    // 100 * 1024 bytes is far past the 1024-byte limit, so the id arrives empty while the token
    // still comes through.
    QTest::newRow("100 kB id") << std::string(100 * 1024, 'x') << std::string("k")
                               << ActivationRequest{{}, "k"};
    // The bus drops a client that sends a string it cannot take; such a value
    // is left out, the rest still delivered.
    for (const char* invalid :
         {"\xff", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "ab\xe6\x8f"})
        QTest::addRow("not UTF-8: %s", QByteArray(invalid).toHex().constData())
            << std::string(invalid) << std::string("kept") << ActivationRequest{{}, "kept"};
}

void TestBusWire::runningProgram_getsTheRequestAsSent()
{
    QFETCH(std::string, startupId);
    QFETCH(std::string, token);
    QFETCH(ActivationRequest, received);

    // Empty platform data. start() must report First on this fresh bus before serve() begins
    // answering calls.
    SessionActivation running(Name, Path, {});
    QCOMPARE(running.start(), SessionActivation::Start::First);
    running.serve();
    // The spy is made after serve() but before the call, so it records exactly the one activation.
    QSignalSpy activated(&running, &SessionActivation::activated);

    // 20 s is only a ceiling. QTRY_VERIFY's shorter default timeout is what bounds the test, and
    // its event-loop spinning is what lets running answer.
    LauncherCall call(m_address, request(startupId, token), 20s);
    QTRY_VERIFY(call.done());
    QCOMPARE(call.outcome(), Outcome::Activated);
    QCOMPARE(activated.count(), 1);
    // The signal's first argument is the request as the running side decoded it. It is compared
    // with the row's expected value, which differs from what was sent for overlong or invalid ids.
    QCOMPARE(activated.at(0).at(0).value<ActivationRequest>(), received);
}

void TestBusWire::noRunningProgram_noOwnerAtOnce()
{
    QElapsedTimer clock;
    clock.start();
    // No SessionActivation exists, so nothing answers. The call can run on the test thread because
    // no event loop is needed.
    QCOMPARE(BusWire::activate(m_address, request("id"), 20s), Outcome::NoOwner);
    // Not started by the bus on our behalf, and not waited for.
    QVERIFY2(clock.elapsed() < 10000, "waited for an answer from a program that does not run");
}

void TestBusWire::ownerThatNeverAnswers_notAnsweredAfterTheTimeout()
{
    // start() succeeds, but serve() is never called, so the owner holds the name yet never
    // replies.
    SessionActivation hung(Name, Path, {});
    QCOMPARE(hung.start(), SessionActivation::Start::First);

    QElapsedTimer clock;
    clock.start();
    LauncherCall call(m_address, request(), 500ms);
    // The 10 s wait leaves ample slack over the call's 500 ms timeout.
    QTRY_VERIFY_WITH_TIMEOUT(call.done(), 10000);
    QCOMPARE(call.outcome(), Outcome::NotAnswered);
    QVERIFY2(clock.elapsed() >= 500, "gave up before the owner had its time to answer");
}

void TestBusWire::ownerEndingWithoutAnswer_noOwner()
{
    // Held in a unique_ptr so the owner can be destroyed while the call is still waiting.
    auto owner = std::make_unique<SessionActivation>(Name, Path, SessionBus::PlatformData{});
    QCOMPARE(owner->start(), SessionActivation::Start::First);

    LauncherCall call(m_address, request(), 20s);
    // 300 ms pass with the event loop running; without serve() the call must still be pending.
    QTest::qWait(300);
    QVERIFY(!call.done());
    // Destroying the owner mid-call must end the call with NoOwner, long before its 20 s timeout.
    owner.reset();
    QTRY_VERIFY_WITH_TIMEOUT(call.done(), 5000);
    QCOMPARE(call.outcome(), Outcome::NoOwner);
}

void TestBusWire::busThatCannotBeReached_unsupported_data()
{
    QTest::addColumn<std::string>("address");
    // Each address fails before any call is made: an empty address, a socket file that is not
    // there, a path longer than a Unix socket address holds, and a tcp-only address.
    QTest::newRow("no bus") << std::string();
    QTest::newRow("socket that is not there") << std::string("unix:path=/nonexistent/velmora-bus");
    QTest::newRow("path longer than a socket's") << "unix:path=/tmp/" + std::string(200, 'p');
    QTest::newRow("tcp") << std::string("tcp:host=127.0.0.1,port=9");
}

void TestBusWire::busThatCannotBeReached_unsupported()
{
    QFETCH(std::string, address);
    // Unsupported must come back for every row within the 2 s timeout given.
    QCOMPARE(BusWire::activate(address, request(), 2s), Outcome::Unsupported);
}

VELMORA_TEST_MAIN(TestBusWire)
#include "tst_buswire.moc"
