#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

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

enum class State
{
    Answering,
    Absent, // no address to connect to
    Silent, // no connection, or no answer within the time limit
};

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

// Empty when a bus at the address answers a Hello within the time limit;
// otherwise why not, in a few words.
QString whyNotAnswering(const QString& address, std::chrono::milliseconds timeout);

// Asks the session bus and, unless it answers, leaves Qt's shared session
// connection failed, saying why in one line on standard error. Call before
// the application object is made.
State open(const Environment& environment = Environment::current(),
           std::chrono::milliseconds timeout = std::chrono::seconds(2));

} // namespace SessionBus
