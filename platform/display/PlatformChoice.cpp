#include "PlatformChoice.h"

#include <QDir>
#include <QLibraryInfo>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

DisplayEnvironment DisplayEnvironment::current()
{
    return {qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"),
            qgetenv("XDG_RUNTIME_DIR"), qgetenv("QT_PLUGIN_PATH")};
}

namespace {

// Whether a server listens at the path.
bool unixSocketAnswers(const char* path, size_t length)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (length == 0 || length >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path, length);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A socket file left behind by a server that is gone refuses the
    // connection; only a listening server accepts it.
    const bool accepted = ::connect(fd, reinterpret_cast<sockaddr*>(&address),
                                    socklen_t(offsetof(sockaddr_un, sun_path) + length))
                          == 0;
    ::close(fd);
    return accepted;
}

// The display number of a display on this machine (":N", ":N.S",
// "unix:N.S"); -1 for any other form.
int localDisplayNumber(const QByteArray& display)
{
    QByteArray rest = display;
    if (rest.startsWith("unix:"))
        rest.remove(0, 4);
    if (!rest.startsWith(':'))
        return -1;
    rest.remove(0, 1);
    const qsizetype dot = rest.indexOf('.');
    bool ok = false;
    const int number = rest.left(dot < 0 ? rest.size() : dot).toInt(&ok);
    return ok && number >= 0 ? number : -1;
}

} // namespace

bool SystemDisplayProbe::x11Answers(const QByteArray& display) const
{
    // A local X server listens where the X library looks for it: a socket in
    // the abstract namespace, else the file. Asking there costs a connection
    // alone; a whole X handshake here would be paid again by Qt's own a
    // moment later, on the way to the first window. Whether a server that
    // accepts also answers is for Qt's connection to tell, within the start's
    // deadline. A display on another host is left to Qt's connection alone.
    const int number = localDisplayNumber(display);
    if (number < 0)
        return display.contains(':');
    const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(number);
    const QByteArray abstract = '\0' + path;
    return unixSocketAnswers(abstract.constData(), size_t(abstract.size()))
           || unixSocketAnswers(path.constData(), size_t(path.size()));
}

bool SystemDisplayProbe::waylandAnswers(const QByteArray& socketPath) const
{
    return unixSocketAnswers(socketPath.constData(), size_t(socketPath.size()));
}

bool SystemDisplayProbe::waylandPluginInstalled(const QByteArray& extraPluginPath) const
{
    QStringList roots = QString::fromLocal8Bit(extraPluginPath).split(u':', Qt::SkipEmptyParts);
    roots.append(QLibraryInfo::path(QLibraryInfo::PluginsPath));
    return waylandPluginIn(roots);
}

bool waylandPluginIn(const QStringList& pluginRoots)
{
    for (const QString& root : pluginRoots) {
        const QDir platforms(root + QStringLiteral("/platforms"));
        if (!platforms.entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty())
            return true;
    }
    return false;
}

QByteArray waylandSocketPath(const DisplayEnvironment& environment)
{
    // As libwayland-client does: "wayland-0" when unset, relative names under
    // XDG_RUNTIME_DIR, which must then be set.
    const QByteArray name = environment.waylandDisplay.isEmpty() ? QByteArrayLiteral("wayland-0")
                                                                 : environment.waylandDisplay;
    if (name.startsWith('/'))
        return name;
    if (environment.runtimeDir.isEmpty())
        return {};
    return environment.runtimeDir + '/' + name;
}

namespace {

QString quoted(const QByteArray& text)
{
    return u'"' + QString::fromLocal8Bit(text) + u'"';
}

QString noX11(const QByteArray& display)
{
    if (display.isEmpty())
        return QStringLiteral("cannot open an X display: DISPLAY is not set");
    return QStringLiteral("cannot open X display %1").arg(quoted(display));
}

// Empty when the Wayland display can be used, else why not.
QString noWayland(const DisplayEnvironment& environment, const DisplayProbe& probe)
{
    const QByteArray name = environment.waylandDisplay.isEmpty() ? QByteArrayLiteral("wayland-0")
                                                                 : environment.waylandDisplay;
    if (!probe.waylandAnswers(waylandSocketPath(environment)))
        return QStringLiteral("cannot connect to Wayland display %1").arg(quoted(name));
    if (!probe.waylandPluginInstalled(environment.qtPluginPath))
        return QStringLiteral("cannot run on Wayland display %1: Qt's Wayland platform plugin "
                              "is not installed (package qt6-wayland)")
            .arg(quoted(name));
    return {};
}

// The user's QT_QPA_PLATFORM stands. Its display is only checked for the two
// platforms that need one, so that a missing display gets a clear line
// rather than Qt's abort; a list of fallbacks is Qt's to try.
PlatformChoice userChoice(const DisplayEnvironment& environment, const DisplayProbe& probe)
{
    const QByteArray& platform = environment.qtPlatform;
    if (platform.contains(';'))
        return {};
    // Options may follow the name: "xcb:nograb".
    const QByteArray name = platform.split(':').constFirst();
    if (name == "xcb") {
        const QByteArray& display = environment.x11Display;
        if (display.isEmpty() || !probe.x11Answers(display))
            return {{}, noX11(display)};
    } else if (name == "wayland" || name == "wayland-egl") {
        return {{}, noWayland(environment, probe)};
    }
    return {};
}

} // namespace

PlatformChoice choosePlatform(const DisplayEnvironment& environment, const DisplayProbe& probe)
{
    if (!environment.qtPlatform.isEmpty())
        return userChoice(environment, probe);

    const bool x11 = !environment.x11Display.isEmpty();
    const bool wayland = !environment.waylandDisplay.isEmpty();
    if (!x11 && !wayland)
        return {{}, QStringLiteral("no display: neither DISPLAY nor WAYLAND_DISPLAY is set")};

    if (x11 && probe.x11Answers(environment.x11Display))
        return {QByteArrayLiteral("xcb"), {}};
    if (!wayland)
        return {{}, noX11(environment.x11Display)};

    // A DISPLAY left over in a Wayland session whose X server is gone must
    // not keep the program from running on the compositor.
    QString whyNot = noWayland(environment, probe);
    if (whyNot.isEmpty())
        return {QByteArrayLiteral("wayland"), {}};
    if (x11)
        whyNot = noX11(environment.x11Display) + QStringLiteral(", and ") + whyNot;
    return {{}, whyNot};
}

namespace {

// What the fatal-message guard names; set while it is installed.
QByteArray guardedPlatform;
QtMessageHandler previousHandler = nullptr;

// Qt calls abort() when no platform plugin could be started: a display that
// went away after the check, or a QT_QPA_PLATFORM of the user's that cannot
// start here. A core dump tells the user nothing, so tell it in one line and
// leave with an error code instead.
void platformStartGuard(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg) {
        previousHandler(type, context, message);
        return;
    }
    std::fprintf(stderr, "velmora: cannot start the Qt platform \"%s\"\n",
                 guardedPlatform.constData());
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

// The line the display deadline writes, made before it is set: a signal
// handler may only write what is ready.
char deadlineLine[512];
size_t deadlineLength = 0;
struct sigaction previousAlarm;

extern "C" void displayDeadlinePassed(int)
{
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, deadlineLine, deadlineLength);
    ::_exit(EXIT_FAILURE);
}

QByteArray displayName(const PlatformChoice& choice, const DisplayEnvironment& environment)
{
    if (choice.platform == "xcb")
        return "X display \"" + environment.x11Display + '"';
    if (choice.platform == "wayland")
        return "Wayland display \""
               + (environment.waylandDisplay.isEmpty() ? QByteArrayLiteral("wayland-0")
                                                       : environment.waylandDisplay)
               + '"';
    return "display of the Qt platform \"" + environment.qtPlatform + '"';
}

void setDisplayDeadline(const QByteArray& display, std::chrono::seconds deadline)
{
    const int length = std::snprintf(deadlineLine, sizeof deadlineLine,
                                     "velmora: the %s did not answer within %lld s\n",
                                     display.constData(), static_cast<long long>(deadline.count()));
    deadlineLength = std::min(size_t(std::max(length, 0)), sizeof deadlineLine - 1);
    struct sigaction action = {};
    action.sa_handler = displayDeadlinePassed;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, &previousAlarm);
    ::alarm(unsigned(deadline.count()));
}

void clearDisplayDeadline()
{
    ::alarm(0);
    ::sigaction(SIGALRM, &previousAlarm, nullptr);
}

} // namespace

QtPlatformStart::QtPlatformStart(const char* programName, const DisplayEnvironment& environment,
                                 const DisplayProbe& probe, std::chrono::seconds deadline)
    : m_choice(choosePlatform(environment, probe))
    , m_display(displayName(m_choice, environment))
    , m_deadline(deadline)
{
    if (!m_choice.noDisplay.isEmpty()) {
        std::fprintf(stderr, "velmora: %s\n", m_choice.noDisplay.toLocal8Bit().constData());
        return;
    }
    m_arguments.emplace_back(programName ? programName : "velmora");
    if (!m_choice.platform.isEmpty()) {
        m_arguments.emplace_back("-platform");
        m_arguments.push_back(m_choice.platform);
    }
    for (QByteArray& argument : m_arguments)
        m_argv.push_back(argument.data());
    m_argc = int(m_argv.size());
    m_argv.push_back(nullptr);

    guardedPlatform = m_choice.platform.isEmpty() ? environment.qtPlatform : m_choice.platform;
    previousHandler = qInstallMessageHandler(platformStartGuard);
    m_guarding = true;
    m_ready = true;
}

QtPlatformStart::~QtPlatformStart()
{
    started();
}

void QtPlatformStart::startDeadline()
{
    if (!m_ready || m_deadlineSet)
        return;
    setDisplayDeadline(m_display, m_deadline);
    m_deadlineSet = true;
}

void QtPlatformStart::started()
{
    if (m_deadlineSet) {
        clearDisplayDeadline();
        m_deadlineSet = false;
    }
    if (!m_guarding)
        return;
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
    guardedPlatform.clear();
    m_guarding = false;
}
