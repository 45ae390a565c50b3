#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QString>

#include <chrono>
#include <memory>

// The session bus, as a start finds it.
//
// Qt makes its shared session connection on first use, and that first use
// blocks its caller until the bus has authenticated the program and answered
// its Hello: with a bus that accepts the connection and never answers, for
// good (libdbus waits in dbus_bus_register without a time limit, whatever the
// call's timeout). Qt's accessibility bridge makes that first use when the
// first window is shown, and some of Qt's platform themes while the
// application object is made. So the bus is asked once, before the
// application object, on a connection of its own whose call takes a time
// limit. When it does not answer in time, or there is no bus, Qt's shared
// connection is made to fail at once, for good: every later use then returns
// at once rather than waiting, and none launches a bus of its own (libdbus
// would autolaunch one without an address and leave it running).
namespace SessionBus {

// Where libdbus looks for the session bus.
struct Environment
{
    QByteArray address;    // DBUS_SESSION_BUS_ADDRESS
    QByteArray runtimeDir; // XDG_RUNTIME_DIR, where a session's bus usually listens

    static Environment current();
};

// The address libdbus would connect to; empty where it would launch a bus
// of its own instead.
QString addressOf(const Environment& environment);

// A connection of the program's own to the bus at an address, whose Hello
// waits no longer than the time limit. Unlike Qt's shared connection it may
// be used before the application object is made. Closed with the object.
class Probe
{
public:
    Probe(const QString& address, std::chrono::milliseconds timeout);
    ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // Empty when the bus answered its Hello in time; otherwise why not, in
    // a few words.
    QString whyNotAnswering() const { return m_whyNot; }
    QDBusConnection connection() const;

private:
    QString m_whyNot;
};

// Asks the session bus and, unless it answers, leaves Qt's shared session
// connection failed, saying why in one line on standard error, and returns
// null. Call before the application object is made. The probe that the bus
// answered is the caller's, to use until the application object is made.
std::unique_ptr<Probe> open(const Environment& environment = Environment::current(),
                            std::chrono::milliseconds timeout = std::chrono::seconds(2));

} // namespace SessionBus
