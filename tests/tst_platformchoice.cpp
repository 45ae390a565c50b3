#include "PlatformChoice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Display servers that answer only for the displays it was given, so that a
// test also shows which display the choice asked about.
class FakeDisplayProbe : public DisplayProbe
{
public:
    QSet<QByteArray> x11Servers;
    QSet<QByteArray> waylandSockets;
    bool waylandPlugin = true;

    bool x11Answers(const QByteArray& display) const override
    {
        return x11Servers.contains(display);
    }
    bool waylandAnswers(const QByteArray& socketPath) const override
    {
        return waylandSockets.contains(socketPath);
    }
    bool waylandPluginInstalled(const QByteArray&) const override { return waylandPlugin; }
};

// A Unix socket address: a path, or with a leading NUL an abstract name.
struct UnixAddress
{
    explicit UnixAddress(const QByteArray& name)
        : length(socklen_t(offsetof(sockaddr_un, sun_path) + size_t(name.size())))
    {
        if (size_t(name.size()) >= sizeof address.sun_path)
            qFatal("socket name too long: %s", name.constData());
        address.sun_family = AF_UNIX;
        memcpy(address.sun_path, name.constData(), size_t(name.size()));
    }
    sockaddr* get() { return reinterpret_cast<sockaddr*>(&address); }

    sockaddr_un address{};
    socklen_t length;
};

// A socket listening at this address; the caller closes it.
int listenAt(const QByteArray& name)
{
    UnixAddress address(name);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::bind(fd, address.get(), address.length) != 0 || ::listen(fd, 1) != 0)
        qFatal("cannot listen at %s", name.constData() + (name.startsWith('\0') ? 1 : 0));
    return fd;
}

// Makes a Unix socket at path that listens (the caller closes the returned
// descriptor), or, with listening false, one whose listener is already gone:
// the file stays behind as a crashed compositor leaves it.
int makeSocket(const QByteArray& path, bool listening)
{
    const int fd = listenAt(path);
    if (listening)
        return fd;
    ::close(fd);
    return -1;
}

QByteArray x11SocketPath(const QByteArray& display)
{
    return "/tmp/.X11-unix/X" + display.mid(1);
}

QByteArray abstractName(const QByteArray& path)
{
    return QByteArray(1, '\0') + path;
}

// Whether something accepts connections at this address.
bool somethingListensAt(const QByteArray& name)
{
    UnixAddress address(name);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        qFatal("cannot make a socket");
    const bool connected = ::connect(fd, address.get(), address.length) == 0;
    const bool listens = connected || (errno != ECONNREFUSED && errno != ENOENT);
    ::close(fd);
    return listens;
}

// A display number where no X server listens, nor is starting. A socket file
// that an X server killed outright left behind does not count: a machine
// collects many of them, and connecting there is refused just the same.
QByteArray unusedX11Display()
{
    for (int n = 90; n < 200; ++n) {
        const QByteArray display = ':' + QByteArray::number(n);
        const QByteArray path = x11SocketPath(display);
        if (somethingListensAt(abstractName(path)) || somethingListensAt(path))
            continue;
        QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(n));
        if (lock.open(QIODevice::ReadOnly)) {
            const pid_t pid = lock.readAll().trimmed().toInt();
            if (pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM))
                continue;
        }
        return display;
    }
    qFatal("no unused X display number");
}

// The two places a local X server listens, where the X library looks for it
// in this order: the abstract name, which leaves no file, and the file.
enum class X11Socket { Abstract, File };

// Listens as a local X server of the display would. The socket file, if it
// made one, goes with it, as with an X server that ends cleanly.
class LocalX11Listener
{
public:
    LocalX11Listener(const QByteArray& display, X11Socket where)
    {
        const QByteArray path = x11SocketPath(display);
        if (where == X11Socket::File) {
            // What an X server does too: the display is unused, so a file
            // there is one a killed server left behind.
            ::unlink(path.constData());
            m_file = path;
        }
        m_fd = listenAt(where == X11Socket::File ? path : abstractName(path));
    }
    LocalX11Listener(const LocalX11Listener&) = delete;
    LocalX11Listener& operator=(const LocalX11Listener&) = delete;

    int fd() const { return m_fd; }
    // Stops listening and leaves the file behind, as a killed server does.
    void kill()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    ~LocalX11Listener()
    {
        kill();
        if (!m_file.isEmpty())
            ::unlink(m_file.constData());
    }

private:
    int m_fd = -1;
    QByteArray m_file;
};

} // namespace

class TestPlatformChoice : public QObject
{
    Q_OBJECT

private slots:
    void choice_data();
    void choice();
    void waylandSocketPath_data();
    void waylandSocketPath();

    void start_passesOnlyTheChosenPlatformToQt_data();
    void start_passesOnlyTheChosenPlatformToQt();
    void start_withoutDisplay_isNotReady();

    void systemProbe_x11();
    void systemProbe_x11LocalDisplayForms_data();
    void systemProbe_x11LocalDisplayForms();
    void systemProbe_wayland();
    void systemProbe_waylandPlugin();
};

void TestPlatformChoice::choice_data()
{
    QTest::addColumn<QByteArray>("qtPlatform");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("waylandDisplay");
    QTest::addColumn<QByteArrayList>("x11Servers");
    QTest::addColumn<QByteArrayList>("waylandSockets"); // under /run/user/1000
    QTest::addColumn<bool>("waylandPlugin");
    QTest::addColumn<QByteArray>("platform");
    // Words that the one line about the missing display names; empty: no line.
    QTest::addColumn<QStringList>("noDisplay");

    const QByteArrayList none;
    const QByteArrayList x0{":0"};
    const QByteArrayList wl0{"wayland-0"};
    const QStringList runs;

    // The four combinations of an X display, a Wayland display and the
    // user's own QT_QPA_PLATFORM.
    QTest::newRow("X11 session") << QByteArray() << QByteArray(":0") << QByteArray() << x0 << none
                                 << false << QByteArray("xcb") << runs;
    QTest::newRow("Wayland session with XWayland runs on XWayland")
        << QByteArray() << QByteArray(":0") << QByteArray("wayland-0") << x0 << wl0 << true
        << QByteArray("xcb") << runs;
    QTest::newRow("Wayland alone runs on Wayland")
        << QByteArray() << QByteArray() << QByteArray("wayland-0") << none << wl0 << true
        << QByteArray("wayland") << runs;
    QTest::newRow("user's platform wins over XWayland")
        << QByteArray("wayland") << QByteArray(":0") << QByteArray("wayland-0") << x0 << wl0 << true
        << QByteArray() << runs;
    QTest::newRow("user's platform wins over X11")
        << QByteArray("offscreen") << QByteArray(":0") << QByteArray() << x0 << none << false
        << QByteArray() << runs;

    // No display.
    QTest::newRow("no display at all")
        << QByteArray() << QByteArray() << QByteArray() << none << wl0 << true << QByteArray()
        << QStringList{"DISPLAY", "WAYLAND_DISPLAY"};
    QTest::newRow("empty variables count as unset")
        << QByteArray("") << QByteArray("") << QByteArray("") << QByteArrayList{""} << wl0 << true
        << QByteArray() << QStringList{"DISPLAY", "WAYLAND_DISPLAY"};
    QTest::newRow("X server not there")
        << QByteArray() << QByteArray(":5") << QByteArray() << x0 << none << true << QByteArray()
        << QStringList{"X display", "\":5\""};
    QTest::newRow("compositor not there")
        << QByteArray() << QByteArray() << QByteArray("wayland-1") << none << wl0 << true
        << QByteArray() << QStringList{"Wayland display", "\"wayland-1\""};
    QTest::newRow("Wayland alone without Qt's Wayland plugin")
        << QByteArray() << QByteArray() << QByteArray("wayland-0") << none << wl0 << false
        << QByteArray() << QStringList{"\"wayland-0\"", "qt6-wayland"};
    QTest::newRow("neither server there")
        << QByteArray() << QByteArray(":5") << QByteArray("wayland-1") << none << none << true
        << QByteArray() << QStringList{"\":5\"", "\"wayland-1\""};

    // A DISPLAY left over from an X server that has gone.
    QTest::newRow("stale DISPLAY in a Wayland session")
        << QByteArray() << QByteArray(":5") << QByteArray("wayland-0") << none << wl0 << true
        << QByteArray("wayland") << runs;

    // The user's platform: the displays that it needs are checked, so a
    // missing one gets the line instead of Qt's abort.
    QTest::newRow("user's xcb without DISPLAY")
        << QByteArray("xcb") << QByteArray() << QByteArray("wayland-0") << x0 << wl0 << true
        << QByteArray() << QStringList{"DISPLAY is not set"};
    QTest::newRow("user's xcb, X server not there")
        << QByteArray("xcb") << QByteArray(":5") << QByteArray() << x0 << none << true
        << QByteArray() << QStringList{"\":5\""};
    QTest::newRow("user's xcb with options, X server not there")
        << QByteArray("xcb:nograb") << QByteArray(":5") << QByteArray() << none << none << true
        << QByteArray() << QStringList{"\":5\""};
    QTest::newRow("user's wayland, compositor not there")
        << QByteArray("wayland") << QByteArray(":0") << QByteArray("wayland-1") << x0 << wl0 << true
        << QByteArray() << QStringList{"\"wayland-1\""};
    QTest::newRow("user's wayland looks where libwayland looks")
        << QByteArray("wayland") << QByteArray() << QByteArray() << none << wl0 << true
        << QByteArray() << runs;
    QTest::newRow("user's wayland-egl without the plugin")
        << QByteArray("wayland-egl") << QByteArray() << QByteArray("wayland-0") << none << wl0
        << false << QByteArray() << QStringList{"qt6-wayland"};
    QTest::newRow("user's fallback list is Qt's to try")
        << QByteArray("wayland;xcb") << QByteArray() << QByteArray() << none << none << false
        << QByteArray() << runs;
    QTest::newRow("user's platform that needs no display")
        << QByteArray("offscreen") << QByteArray() << QByteArray() << none << none << false
        << QByteArray() << runs;
}

void TestPlatformChoice::choice()
{
    QFETCH(QByteArray, qtPlatform);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, waylandDisplay);
    QFETCH(QByteArrayList, x11Servers);
    QFETCH(QByteArrayList, waylandSockets);
    QFETCH(bool, waylandPlugin);
    QFETCH(QByteArray, platform);
    QFETCH(QStringList, noDisplay);

    FakeDisplayProbe probe;
    probe.x11Servers = QSet<QByteArray>(x11Servers.cbegin(), x11Servers.cend());
    for (const QByteArray& name : waylandSockets)
        probe.waylandSockets.insert("/run/user/1000/" + name);
    probe.waylandPlugin = waylandPlugin;
    const DisplayEnvironment environment{qtPlatform, display, waylandDisplay, "/run/user/1000", {}};

    const PlatformChoice choice = choosePlatform(environment, probe);

    QCOMPARE(choice.platform, platform);
    if (noDisplay.isEmpty()) {
        QCOMPARE(choice.noDisplay, QString());
        return;
    }
    QVERIFY(!choice.noDisplay.isEmpty());
    QVERIFY2(!choice.noDisplay.contains(u'\n'), qPrintable(choice.noDisplay));
    for (const QString& word : std::as_const(noDisplay))
        QVERIFY2(choice.noDisplay.contains(word), qPrintable(choice.noDisplay));
}

void TestPlatformChoice::waylandSocketPath_data()
{
    QTest::addColumn<QByteArray>("waylandDisplay");
    QTest::addColumn<QByteArray>("runtimeDir");
    QTest::addColumn<QByteArray>("path");

    QTest::newRow("name under the runtime folder")
        << QByteArray("wayland-1") << QByteArray("/run/user/1000")
        << QByteArray("/run/user/1000/wayland-1");
    QTest::newRow("absolute path")
        << QByteArray("/tmp/compositor") << QByteArray() << QByteArray("/tmp/compositor");
    QTest::newRow("unset means wayland-0")
        << QByteArray() << QByteArray("/run/user/1000") << QByteArray("/run/user/1000/wayland-0");
    QTest::newRow("no runtime folder, nowhere to look")
        << QByteArray("wayland-1") << QByteArray() << QByteArray();
}

void TestPlatformChoice::waylandSocketPath()
{
    QFETCH(QByteArray, waylandDisplay);
    QFETCH(QByteArray, runtimeDir);
    QFETCH(QByteArray, path);
    QCOMPARE(::waylandSocketPath({{}, {}, waylandDisplay, runtimeDir, {}}), path);
}

void TestPlatformChoice::start_passesOnlyTheChosenPlatformToQt_data()
{
    QTest::addColumn<QByteArray>("qtPlatform");
    QTest::addColumn<QByteArrayList>("arguments");

    QTest::newRow("chosen platform")
        << QByteArray() << QByteArrayList{"/usr/bin/velmora", "-platform", "xcb"};
    QTest::newRow("user's platform")
        << QByteArray("offscreen") << QByteArrayList{"/usr/bin/velmora"};
}

void TestPlatformChoice::start_passesOnlyTheChosenPlatformToQt()
{
    QFETCH(QByteArray, qtPlatform);
    QFETCH(QByteArrayList, arguments);

    FakeDisplayProbe probe;
    probe.x11Servers = {":0"};
    QtPlatformStart start("/usr/bin/velmora", {qtPlatform, ":0", {}, {}, {}}, probe);
    QVERIFY(start.ready());
    QCOMPARE(start.argc(), arguments.size());
    QByteArrayList passed;
    for (int i = 0; i < start.argc(); ++i)
        passed.append(start.argv()[i]);
    QCOMPARE(passed, arguments);
    QCOMPARE(start.argv()[start.argc()], nullptr);
}

void TestPlatformChoice::start_withoutDisplay_isNotReady()
{
    FakeDisplayProbe probe;
    QtPlatformStart start("velmora", {{}, {}, {}, {}, {}}, probe);
    QVERIFY(!start.ready());
    QVERIFY(start.choice().noDisplay.contains(QStringLiteral("DISPLAY")));
}

void TestPlatformChoice::systemProbe_x11()
{
    const SystemDisplayProbe probe;
    QVERIFY(!probe.x11Answers(unusedX11Display()));
    QVERIFY(!probe.x11Answers("not a display"));

    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        QSKIP("no X display here to see the probe answer yes");
    QVERIFY2(probe.x11Answers(display), display.constData());
}

void TestPlatformChoice::systemProbe_x11LocalDisplayForms_data()
{
    QTest::addColumn<QByteArray>("form");
    QTest::addColumn<bool>("inFileOnly");
    QTest::addColumn<bool>("answers");
    // %1 stands for the display number.
    QTest::newRow(":N") << QByteArray(":%1") << false << true;
    QTest::newRow(":N, server listening in its file only") << QByteArray(":%1") << true << true;
    QTest::newRow(":N.S") << QByteArray(":%1.0") << false << true;
    QTest::newRow("unix:N.S") << QByteArray("unix:%1.0") << false << true;
    QTest::newRow("another number") << QByteArray(":1%1") << false << false;
}

void TestPlatformChoice::systemProbe_x11LocalDisplayForms()
{
    QFETCH(QByteArray, form);
    QFETCH(bool, inFileOnly);
    QFETCH(bool, answers);
    // A local server is found where it listens, however the display is
    // written; one that is not there, or that left only its file, is not.
    if (inFileOnly && !QFileInfo(QStringLiteral("/tmp/.X11-unix")).isDir())
        QSKIP("no X server has made the folder of X sockets on this machine");
    const QByteArray display = unusedX11Display();
    LocalX11Listener listener(display, inFileOnly ? X11Socket::File : X11Socket::Abstract);
    const SystemDisplayProbe probe;
    const QByteArray asked =
        QString::fromLatin1(form).arg(QString::fromLatin1(display.mid(1))).toLatin1();
    QCOMPARE(probe.x11Answers(asked), answers);
    listener.kill();
    if (inFileOnly)
        QVERIFY(QFile::exists(QString::fromLatin1(x11SocketPath(display))));
    QVERIFY(!probe.x11Answers(display));
}

void TestPlatformChoice::systemProbe_wayland()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const SystemDisplayProbe probe;
    const QByteArray live = QFile::encodeName(dir.filePath(QStringLiteral("wayland-live")));
    const QByteArray stale = QFile::encodeName(dir.filePath(QStringLiteral("wayland-stale")));
    const int listener = makeSocket(live, true);
    makeSocket(stale, false);

    QVERIFY(probe.waylandAnswers(live));
    QVERIFY(QFile::exists(QFile::decodeName(stale)));
    QVERIFY(!probe.waylandAnswers(stale));
    QVERIFY(!probe.waylandAnswers(QFile::encodeName(dir.filePath(QStringLiteral("absent")))));
    QVERIFY(!probe.waylandAnswers({}));
    QVERIFY(!probe.waylandAnswers(QByteArray(200, 'x')));
    ::close(listener);
}

void TestPlatformChoice::systemProbe_waylandPlugin()
{
    QTemporaryDir withPlugin;
    QTemporaryDir withoutPlugin;
    QVERIFY(QDir(withPlugin.path()).mkpath(QStringLiteral("platforms")));
    QVERIFY(QDir(withoutPlugin.path()).mkpath(QStringLiteral("platforms")));
    QFile plugin(withPlugin.filePath(QStringLiteral("platforms/libqwayland-generic.so")));
    QVERIFY(plugin.open(QIODevice::WriteOnly));
    QFile other(withoutPlugin.filePath(QStringLiteral("platforms/libqxcb.so")));
    QVERIFY(other.open(QIODevice::WriteOnly));

    QVERIFY(waylandPluginIn({withoutPlugin.path(), withPlugin.path()}));
    QVERIFY(!waylandPluginIn({withoutPlugin.path()}));
    QVERIFY(!waylandPluginIn({withPlugin.filePath(QStringLiteral("absent"))}));
    QVERIFY(SystemDisplayProbe().waylandPluginInstalled(QFile::encodeName(withPlugin.path())));
}

QTEST_APPLESS_MAIN(TestPlatformChoice)
#include "tst_platformchoice.moc"
