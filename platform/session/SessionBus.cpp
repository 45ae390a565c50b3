#include "SessionBus.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QFileInfo>
#include <QtGlobal>

#include <cstdio>

namespace SessionBus {

Environment Environment::current()
{
    return {qgetenv("DBUS_SESSION_BUS_ADDRESS"), qgetenv("XDG_RUNTIME_DIR")};
}

QString addressOf(const Environment& environment)
{
    if (!environment.address.isEmpty())
        return QString::fromLocal8Bit(environment.address);
    // As libdbus does without an address: the bus of a session that a
    // service manager started listens in the runtime folder.
    if (environment.runtimeDir.isEmpty())
        return {};
    const QString socket = QString::fromLocal8Bit(environment.runtimeDir) + QStringLiteral("/bus");
    if (QFileInfo(socket).isFile() || !QFileInfo::exists(socket))
        return {};
    return QStringLiteral("unix:path=") + socket;
}

namespace {
// One probe at a time: a start asks the bus once.
const QString ProbeName = QStringLiteral("velmora-session-bus-probe");
} // namespace

Probe::Probe(const QString& address, std::chrono::milliseconds timeout)
{
    // A connection to a peer only connects: the bus's authentication and its
    // answer to Hello come with the first call, which, unlike Qt's shared
    // connection, waits no longer than it is told.
    QDBusConnection bus = QDBusConnection::connectToPeer(address, ProbeName);
    if (!bus.isConnected()) {
        m_whyNot =
            QStringLiteral("cannot connect to %1: %2").arg(address, bus.lastError().message());
        return;
    }
    const QDBusMessage hello = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("Hello"));
    const QDBusMessage reply = bus.call(hello, QDBus::Block, int(timeout.count()));
    if (reply.type() != QDBusMessage::ReplyMessage)
        m_whyNot = QStringLiteral("the bus at %1 did not answer within %2 ms")
                       .arg(address)
                       .arg(timeout.count());
}

Probe::~Probe()
{
    QDBusConnection::disconnectFromPeer(ProbeName);
}

QDBusConnection Probe::connection() const
{
    return QDBusConnection(ProbeName);
}

namespace {

// Makes Qt's shared session connection now, on an address libdbus refuses
// outright; Qt keeps the failed connection and never tries again. The
// environment is put back: the web browser the program opens inherits it.
void leaveSharedConnectionFailed()
{
    const char* const variable = "DBUS_SESSION_BUS_ADDRESS";
    const bool wasSet = qEnvironmentVariableIsSet(variable);
    const QByteArray was = qgetenv(variable);
    qputenv(variable, "disabled:");
    QDBusConnection::sessionBus();
    if (wasSet)
        qputenv(variable, was);
    else
        qunsetenv(variable);
}

} // namespace

std::unique_ptr<Probe> open(const Environment& environment, std::chrono::milliseconds timeout)
{
    const QString address = addressOf(environment);
    QString whyNot = QStringLiteral("DBUS_SESSION_BUS_ADDRESS is not set");
    if (!address.isEmpty()) {
        auto probe = std::make_unique<Probe>(address, timeout);
        whyNot = probe->whyNotAnswering();
        if (whyNot.isEmpty())
            return probe;
    }
    leaveSharedConnectionFailed();
    std::fprintf(stderr, "velmora: running without a session bus: %s\n",
                 whyNot.toLocal8Bit().constData());
    return nullptr;
}

} // namespace SessionBus
