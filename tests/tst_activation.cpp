/*
 * Tests how a start finds and probes the session bus, how SingleInstance decides between running
 * first, handing its request to a running owner, or running alone, and how activation requests and
 * startup ids are parsed and formatted. Every start uses the same bus name and object path on the
 * private bus that main starts, and each start has its own named connection. Second starts run on
 * threads of their own, because their calls block until the first start, on the test's thread,
 * answers from its event loop. The QTRY macros spin that event loop, and plain sleeps block it on
 * purpose.
 */
#include "SessionBus.h"
#include "SingleInstance.h"
#include "TestMain.h"
#include "WindowActivation.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <optional>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace std::chrono_literals;
using Start = SingleInstance::Start;

// Declared so that QTest data columns and QCOMPARE can carry an optional time.
Q_DECLARE_METATYPE(std::optional<quint32>)

namespace {

// Every start in these tests asks for this one name, so they compete for it as real starts would.
const QString Name = QStringLiteral("example.velmora.Test");
const QString Path = QStringLiteral("/example/velmora/Test");

// The test's own session bus (TestMain.h); every start connects to it by its
// address, on a connection of its own.
QString testBus()
{
    // Set by PrivateSessionBus before main builds anything, so this is the test's own daemon and
    // never the desktop's.
    return qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
}

QDBusConnection connection(const QString& name)
{
    // connectToBus returns the existing connection for a name that is already open, so each name
    // must be disconnected before it can be used afresh.
    return QDBusConnection::connectToBus(testBus(), name);
}

// A start made on a thread of its own, with a connection of its own, as a
// second process would make it: it waits for an answer that the first start
// gives on the test's thread.
class OtherStart
{
public:
    // The thread starts in the initializer list; m_thread is the last member declared, so the
    // atomics it writes are already built when the lambda runs.
    explicit OtherStart(ActivationRequest request = {}, std::chrono::milliseconds timeout = 20s)
        : m_thread([this, request, timeout] {
            // A new name for each start, so starts running at the same time never share a
            // connection.
            const QString name = QStringLiteral("other-start-%1").arg(++s_count);
            {
                // The inner scope destroys the SingleInstance before its connection is
                // disconnected.
                SingleInstance start(connection(name), Name, Path, timeout);
                m_start = start.start(request);
            }
            QDBusConnection::disconnectFromBus(name);
            // Stored last, after m_start: a test thread that sees done also sees the result.
            m_done = true;
        })
    {
    }
    // Destroying an OtherStart waits until its start has returned, which can take up to the
    // start's timeout.
    ~OtherStart() { m_thread.join(); }

    bool done() const { return m_done; }
    Start start() const { return m_start; }

private:
    static inline std::atomic<int> s_count = 0;
    std::atomic<bool> m_done = false;
    // Stays Alone until the thread writes the real result.
    std::atomic<Start> m_start = Start::Alone;
    std::thread m_thread;
};

// A socket that takes connections and never says a word, as a wedged bus
// does. The kernel completes the connections; nothing reads them.
class SilentSocket
{
public:
    SilentSocket()
    {
        // Inside a temporary folder, so the socket file goes when the folder is removed.
        m_path = m_dir.filePath(QStringLiteral("silent")).toLocal8Bit();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, m_path.constData(), sizeof address.sun_path);
        m_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Never accepted: up to 16 connections wait in the kernel's queue, connected but never
        // read.
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(m_fd, 16) != 0)
            qFatal("cannot listen at %s", m_path.constData());
    }
    ~SilentSocket() { ::close(m_fd); }
    SilentSocket(const SilentSocket&) = delete;
    SilentSocket& operator=(const SilentSocket&) = delete;

    QString address() const
    {
        // The D-Bus address form of a Unix socket path.
        return QStringLiteral("unix:path=") + QString::fromLocal8Bit(m_path);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_path;
    int m_fd = -1;
};

} // namespace

// The session bus as a start finds it, and who runs, who hands over and what
// the running one is told, on a session bus of the test's own.
class TestActivation : public QObject
{
    Q_OBJECT
private slots:
    void busAddress_data();
    void busAddress();
    void busAnswers_data();
    void busAnswers();

    void firstStart_ownsTheName_nextHandsItsRequestOver();
    void handOverOnTheProbe_asksTheOwnerOnly();
    void startWhileTheFirstIsStarting_answeredOnceItServes();
    void ownerThatDoesNotAnswer_startRunsOnItsOwnAfterTheTimeout();
    void ownerEndingWithoutAnswer_nextStartTakesTheName();
    void ownerGone_nextStartRunsAsFirst();
    void otherCalls_refusedWithoutBringingTheWindowBack();
    void platformData_data();
    void platformData();

    void startupTime_data();
    void startupTime();
    void startupRemoveMessage_data();
    void startupRemoveMessage();

    // Last: it leaves this process's shared session connection failed.
    void silentBus_sharedConnectionFailsAtOnce();
};

void TestActivation::busAddress_data()
{
    QTest::addColumn<QByteArray>("address");
    // An empty entry creates nothing, "socket" a bound Unix socket, "file" a plain file, and
    // "none" passes no runtime folder at all.
    QTest::addColumn<QString>("runtimeEntry"); // what "bus" in the runtime folder is
    QTest::addColumn<QString>("expected");     // %1: the runtime folder
    // A given address is returned exactly as given, even when it lists more than one transport.
    QTest::newRow("address given")
        << QByteArray("unix:path=/run/bus;tcp:host=h,port=1") << QString()
        << QStringLiteral("unix:path=/run/bus;tcp:host=h,port=1");
    QTest::newRow("a session's bus in the runtime folder")
        << QByteArray() << QStringLiteral("socket") << QStringLiteral("unix:path=%1/bus");
    // Where libdbus would launch a bus of its own instead.
    QTest::newRow("nothing in the runtime folder") << QByteArray() << QString() << QString();
    QTest::newRow("a file, not a socket") << QByteArray() << QStringLiteral("file") << QString();
    // An empty runtime folder value must not be read as the current folder.
    QTest::newRow("no runtime folder") << QByteArray() << QStringLiteral("none") << QString();
}

void TestActivation::busAddress()
{
    QFETCH(QByteArray, address);
    QFETCH(QString, runtimeEntry);
    QFETCH(QString, expected);
    QTemporaryDir runtime;
    const QString bus = runtime.filePath(QStringLiteral("bus"));
    int fd = -1;
    // Bound but never listening: the row expects an address anyway, so only the kind of entry is
    // checked, not whether anything answers on it.
    if (runtimeEntry == QStringLiteral("socket")) {
        sockaddr_un unixAddress{};
        unixAddress.sun_family = AF_UNIX;
        qstrncpy(unixAddress.sun_path, bus.toLocal8Bit().constData(), sizeof unixAddress.sun_path);
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(::bind(fd, reinterpret_cast<sockaddr*>(&unixAddress), sizeof unixAddress) == 0);
    } else if (runtimeEntry == QStringLiteral("file")) {
        QFile file(bus);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // "none" passes an empty value rather than an existing folder.
    const QByteArray runtimeDir =
        runtimeEntry == QStringLiteral("none") ? QByteArray() : runtime.path().toLocal8Bit();
    // Only the placeholder is replaced, so an expected empty string stays empty.
    QCOMPARE(SessionBus::addressOf({address, runtimeDir}),
             QString(expected).replace(QStringLiteral("%1"), runtime.path()));
    // The socket file itself is removed with the temporary folder.
    if (fd >= 0)
        ::close(fd);
}

void TestActivation::busAnswers_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("whyNot"); // a word of the answer; empty: it answers
    QTest::newRow("a bus") << QStringLiteral("bus") << QString();
    QTest::newRow("accepts, never answers")
        << QStringLiteral("silent") << QStringLiteral("did not answer within 500 ms");
    QTest::newRow("nothing there") << QStringLiteral("none") << QStringLiteral("cannot connect");
}

void TestActivation::busAnswers()
{
    QFETCH(QString, kind);
    QFETCH(QString, whyNot);
    SilentSocket silent;
    // A working bus, a socket that never answers, and a path where nothing exists.
    const QString address = kind == QStringLiteral("bus") ? testBus()
                            : kind == QStringLiteral("silent")
                                ? silent.address()
                                : QStringLiteral("unix:path=/nonexistent/bus");
    QElapsedTimer waited;
    waited.start();
    // An empty reason means the bus answered within the 500 ms.
    const QString answer = SessionBus::Probe(address, 500ms).whyNotAnswering();
    const qint64 elapsed = waited.elapsed();
    if (whyNot.isEmpty())
        QVERIFY2(answer.isEmpty(), qPrintable(answer));
    else
        QVERIFY2(answer.contains(whyNot), qPrintable(answer));
    // Never longer than it was told, give or take a busy machine.
    QVERIFY2(elapsed < 2000, qPrintable(QString::number(elapsed)));
    // 50 ms below the limit allows for timer coarseness, so the probe is shown to have waited and
    // not just failed early.
    if (kind == QStringLiteral("silent"))
        QVERIFY2(elapsed >= 450, "gave up before its time");
}

void TestActivation::firstStart_ownsTheName_nextHandsItsRequestOver()
{
    SingleInstance first(connection(QStringLiteral("first")), Name, Path);
    // The first start takes the name on its own connection.
    QCOMPARE(first.start({}), Start::First);
    QSignalSpy activated(&first, &SingleInstance::activated);

    {
        OtherStart second({"velmora-1_TIME42", "token-1"});
        // QTRY_VERIFY runs this thread's event loop, which is where the first start receives and
        // answers the second one's call.
        QTRY_VERIFY(second.done());
        QCOMPARE(second.start(), Start::HandedOver);
    }
    // Checked after the block ends, when the thread has been joined and the signal has been
    // delivered.
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.at(0).at(0).value<ActivationRequest>(),
             (ActivationRequest{"velmora-1_TIME42", "token-1"}));

    // And again: each start is answered, with nothing of the one before.
    OtherStart third;
    QTRY_VERIFY(third.done());
    QCOMPARE(third.start(), Start::HandedOver);
    QCOMPARE(activated.count(), 2);
    // A request carries only what its own start sent; an empty one stays empty.
    QCOMPARE(activated.at(1).at(0).value<ActivationRequest>(), ActivationRequest{});
}

void TestActivation::handOverOnTheProbe_asksTheOwnerOnly()
{
    using HandOver = SingleInstance::HandOver;
    // Nobody runs: the start is left to take the name itself.
    {
        SessionBus::Probe probe(testBus(), 2s);
        QVERIFY2(probe.whyNotAnswering().isEmpty(), qPrintable(probe.whyNotAnswering()));
        // With no owner, the probe's connection does not take the name either: it only reports
        // that nobody holds it.
        QCOMPARE(SingleInstance::handOver(probe.connection(), Name, Path, {}), HandOver::NoOwner);
    }

    SingleInstance first(connection(QStringLiteral("first")), Name, Path);
    QCOMPARE(first.start({}), Start::First);
    QSignalSpy activated(&first, &SingleInstance::activated);
    std::atomic<HandOver> handedOver = HandOver::NoOwner;
    std::atomic<bool> done = false;
    // On a thread: the call waits for this thread's owner to answer.
    std::thread second([&handedOver, &done] {
        SessionBus::Probe probe(testBus(), 2s);
        handedOver = SingleInstance::handOver(probe.connection(), Name, Path,
                                              {"probe-start", "probe-token"});
        done = true;
    });
    QTRY_VERIFY(done);
    // Joined only after done, so the thread is never still running when the results are read.
    second.join();
    QCOMPARE(handedOver.load(), HandOver::Taken);
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.at(0).at(0).value<ActivationRequest>(),
             (ActivationRequest{"probe-start", "probe-token"}));
}

void TestActivation::startWhileTheFirstIsStarting_answeredOnceItServes()
{
    SingleInstance first(connection(QStringLiteral("first")), Name, Path);
    QCOMPARE(first.start({}), Start::First);
    QSignalSpy activated(&first, &SingleInstance::activated);

    OtherStart second({"while-starting", {}});
    // The call is on its way while the first builds its windows, without
    // dispatching events.
    std::this_thread::sleep_for(300ms);
    // Still waiting, rather than giving up or running first while the owner is busy.
    QVERIFY(!second.done());
    QTRY_VERIFY(second.done());
    QCOMPARE(second.start(), Start::HandedOver);
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.at(0).at(0).value<ActivationRequest>().startupId,
             QByteArray("while-starting"));
}

void TestActivation::ownerThatDoesNotAnswer_startRunsOnItsOwnAfterTheTimeout()
{
    SingleInstance wedged(connection(QStringLiteral("first")), Name, Path);
    QCOMPARE(wedged.start({}), Start::First);
    QSignalSpy activated(&wedged, &SingleInstance::activated);

    QElapsedTimer clock;
    clock.start();
    // Held in an optional so its thread can be joined at a chosen point; its patience is 500 ms.
    std::optional<OtherStart> second(std::in_place, ActivationRequest{}, 500ms);
    // Busy past the other start's patience: its call waits unanswered.
    std::this_thread::sleep_for(1200ms);
    QVERIFY(second->done());
    // It gave up and runs on its own, while the owner still holds the name.
    QCOMPARE(second->start(), Start::Alone);
    QVERIFY2(clock.elapsed() >= 500, "ran before the owner had its time to answer");
    // Joining here means the only call still pending is the one queued at the owner.
    second.reset();
    // The late call still brings the window back: it was asked for.
    QTRY_COMPARE(activated.count(), 1);
}

void TestActivation::ownerEndingWithoutAnswer_nextStartTakesTheName()
{
    std::optional<SingleInstance> owner(std::in_place, connection(QStringLiteral("first")), Name,
                                        Path);
    QCOMPARE(owner->start({}), Start::First);

    // A patience of 20 s: finishing in under 3 s shows the start reacted to the owner leaving
    // rather than to its timeout.
    OtherStart second({}, 20s);
    std::this_thread::sleep_for(300ms);
    QVERIFY(!second.done());
    // Gone before it dispatched the call.
    owner.reset();
    // Closing the connection as well removes the owner from the bus completely, as a process that
    // exits would.
    QDBusConnection::disconnectFromBus(QStringLiteral("first"));
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(second.done(), 5000);
    QCOMPARE(second.start(), Start::First);
    // The owner was gone long before the 20 s timeout, so waiting close to it would mean the
    // owner's leaving went unnoticed.
    QVERIFY2(clock.elapsed() < 3000, "waited out its timeout for an owner that was gone");
}

void TestActivation::ownerGone_nextStartRunsAsFirst()
{
    {
        SingleInstance ending(connection(QStringLiteral("first")), Name, Path);
        QCOMPARE(ending.start({}), Start::First);
    }
    // Its connection stays: only the name was given up.
    SingleInstance next(connection(QStringLiteral("next")), Name, Path, 2s);
    QCOMPARE(next.start({}), Start::First);
    // The first connection is closed only now, after it has been shown that giving up the name
    // alone is enough.
    QDBusConnection::disconnectFromBus(QStringLiteral("first"));
}

void TestActivation::otherCalls_refusedWithoutBringingTheWindowBack()
{
    SingleInstance first(connection(QStringLiteral("first")), Name, Path);
    QCOMPARE(first.start({}), Start::First);
    QSignalSpy activated(&first, &SingleInstance::activated);

    // Each call that is not a valid Activate, with the error name the owner must reply with.
    const struct
    {
        const char* method;
        QVariantList arguments;
        const char* error;
    } calls[] = {
        {"Open",
         {QStringList{QStringLiteral("file:///etc/passwd")}, QVariantMap()},
         "org.freedesktop.DBus.Error.NotSupported"},
        {"ActivateAction",
         {QStringLiteral("quit"), QVariantList(), QVariantMap()},
         "org.freedesktop.DBus.Error.NotSupported"},
        {"Activate",
         {QStringLiteral("not a dictionary")},
         "org.freedesktop.DBus.Error.UnknownMethod"},
    };
    QDBusConnection caller = connection(QStringLiteral("caller"));
    for (const auto& call : calls) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            Name, Path, QStringLiteral("org.freedesktop.Application"),
            QString::fromLatin1(call.method));
        message.setArguments(call.arguments);
        // Asynchronous, because the owner lives on this same thread and answers only while
        // QTRY_VERIFY spins the loop.
        QDBusPendingCall pending = caller.asyncCall(message, 5000);
        QTRY_VERIFY(pending.isFinished());
        QCOMPARE(pending.error().name(), QString::fromLatin1(call.error));
    }
    // Introspection says what is served.
    QDBusPendingCall introspect = caller.asyncCall(QDBusMessage::createMethodCall(
        Name, Path, QStringLiteral("org.freedesktop.DBus.Introspectable"),
        QStringLiteral("Introspect")));
    QTRY_VERIFY(introspect.isFinished());
    const QString xml = QDBusReply<QString>(introspect.reply()).value();
    QVERIFY2(xml.contains(QStringLiteral("<interface name=\"org.freedesktop.Application\">"))
                 && xml.contains(QStringLiteral("<method name=\"Activate\">")),
             qPrintable(xml));
    // None of the refused calls may bring the window back.
    QCOMPARE(activated.count(), 0);
    // Closed by name, so a later test can use "caller" again with a new connection.
    QDBusConnection::disconnectFromBus(QStringLiteral("caller"));
}

void TestActivation::platformData_data()
{
    QTest::addColumn<QVariantMap>("data");
    QTest::addColumn<ActivationRequest>("request");
    const QString id = QStringLiteral("desktop-startup-id");
    const QString token = QStringLiteral("activation-token");
    QTest::newRow("both") << QVariantMap{{id, QStringLiteral("s_TIME1")},
                                         {token, QStringLiteral("t")}}
                          << ActivationRequest{"s_TIME1", "t"};
    QTest::newRow("none") << QVariantMap() << ActivationRequest{};
    // Unknown keys are ignored, and the token is still taken when no startup id is given.
    QTest::newRow("other keys passed over")
        << QVariantMap{{QStringLiteral("x"), QStringLiteral("y")}, {token, QStringLiteral("t")}}
        << ActivationRequest{{}, "t"};
    // A value that is not a string is dropped, not converted.
    QTest::newRow("not a string") << QVariantMap{{id, 42}} << ActivationRequest{};
    // 1024 characters are accepted and 1025 are not, so the limit is exactly 1024.
    QTest::newRow("longer than a launcher's")
        << QVariantMap{{id, QString(1025, u'x')}} << ActivationRequest{};
    QTest::newRow("as long as a launcher's")
        << QVariantMap{{id, QString(1024, u'x')}} << ActivationRequest{QByteArray(1024, 'x'), {}};
    // Text outside ASCII is kept, encoded as UTF-8 bytes.
    QTest::newRow("beyond ASCII") << QVariantMap{{id, QStringLiteral("啟動_TIME5")}}
                                  << ActivationRequest{QStringLiteral("啟動_TIME5").toUtf8(), {}};
}

void TestActivation::platformData()
{
    QFETCH(QVariantMap, data);
    QFETCH(ActivationRequest, request);
    QCOMPARE(ActivationRequest::fromPlatformData(data), request);
    // What a second start sends reads back as the same request.
    QCOMPARE(ActivationRequest::fromPlatformData(request.platformData()), request);
}

void TestActivation::startupTime_data()
{
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<std::optional<quint32>>("time");
    QTest::newRow("launcher's id")
        << QByteArray("openbox-12-host-velmora-0_TIME123456") << std::optional<quint32>(123456);
    // The largest 32-bit value is accepted, and the row for 4294967296, one more, expects nothing.
    QTest::newRow("largest X time")
        << QByteArray("x_TIME4294967295") << std::optional<quint32>(4294967295u);
    // Only the digits after the last _TIME are read, so "a_TIME1-b_TIME77" gives 77.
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
    // Zero is treated as no time at all, so it gives nothing rather than 0.
    QTest::newRow("zero, the current time") << QByteArray("x_TIME0") << std::optional<quint32>();
}

void TestActivation::startupTime()
{
    QFETCH(QByteArray, id);
    QFETCH(std::optional<quint32>, time);
    // The :: prefix calls the free function, not this test's own method of the same name.
    QCOMPARE(::startupTime(id), time);
}

void TestActivation::startupRemoveMessage_data()
{
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QByteArray>("message");
    // Each size counts the closing nul: "remove: ID=" is 11 bytes and the id is 15, so 26 plus the
    // nul makes 27.
    QTest::newRow("plain") << QByteArray("velmora-1_TIME5")
                           << QByteArray("remove: ID=velmora-1_TIME5", 27);
    // An id that contains a space is put in quotes: 11 + 5 + 1 makes 17.
    QTest::newRow("space") << QByteArray("a b") << QByteArray("remove: ID=\"a b\"", 17);
    // Inside the quotes, a quote and a backslash each get a backslash in front: the id a"b\c
    // becomes 9 bytes, so 11 + 9 + 1 makes 21.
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

void TestActivation::silentBus_sharedConnectionFailsAtOnce()
{
    SilentSocket silent;
    // Saved, so the test can show that opening the bus leaves the environment as it was.
    const QByteArray before = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    QElapsedTimer waited;
    waited.start();
    // Opening the bus at the silent socket gives up after the 300 ms it is given.
    QVERIFY(!SessionBus::open({silent.address().toLocal8Bit(), {}}, 300ms));
    // Qt's shared connection, which Qt's own parts use, now fails at once
    // rather than waiting on the bus for good, and the environment the
    // program's children inherit is as it was.
    QVERIFY(!QDBusConnection::sessionBus().isConnected());
    // Both the failed open and the check on the shared connection together took well under 2 s.
    QVERIFY2(waited.elapsed() < 2000, qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(qgetenv("DBUS_SESSION_BUS_ADDRESS"), before);
}

// Starts a private bus first, then runs these tests with the program's own application object.
VELMORA_TEST_MAIN_ON_PRIVATE_BUS(TestActivation)
#include "tst_activation.moc"
