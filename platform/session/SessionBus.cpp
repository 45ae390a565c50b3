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

QString whyNotAnswering(const QString& address, std::chrono::milliseconds timeout)
{
    // A connection to a peer only connects: the bus's authentication and its
    // answer to Hello come with the first call, which, unlike Qt's shared
    // connection, waits no longer than it is told.
    const QString name = QStringLiteral("velmora-session-bus-check");
    QString whyNot;
    {
        QDBusConnection bus = QDBusConnection::connectToPeer(address, name);
        if (!bus.isConnected()) {
            whyNot =
                QStringLiteral("cannot connect to %1: %2").arg(address, bus.lastError().message());
        } else {
            const QDBusMessage hello = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("Hello"));
            const QDBusMessage reply = bus.call(hello, QDBus::Block, int(timeout.count()));
            if (reply.type() != QDBusMessage::ReplyMessage)
                whyNot = QStringLiteral("the bus at %1 did not answer within %2 ms")
                             .arg(address)
                             .arg(timeout.count());
        }
    }
    QDBusConnection::disconnectFromPeer(name);
    return whyNot;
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

State open(const Environment& environment, std::chrono::milliseconds timeout)
{
    const QString address = addressOf(environment);
    const QString whyNot = address.isEmpty() ? QStringLiteral("DBUS_SESSION_BUS_ADDRESS is not set")
                                             : whyNotAnswering(address, timeout);
    if (whyNot.isEmpty())
        return State::Answering;
    leaveSharedConnectionFailed();
    std::fprintf(stderr, "velmora: running without a session bus: %s\n",
                 whyNot.toLocal8Bit().constData());
    return address.isEmpty() ? State::Absent : State::Silent;
}

} // namespace SessionBus
