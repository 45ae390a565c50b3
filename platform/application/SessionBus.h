#pragma once

#include <chrono>
#include <cstdlib>
#include <string>

struct DBusConnection;

// The calls on the session bus that decide one program a session: take the
// program's name, or find its owner and hand it the launcher's request.
// Plain libdbus and the standard library: the program makes them before its
// application object exists. (The launcher makes its one call without
// libdbus, see BusWire.)
namespace SessionBus {

// What org.freedesktop.Application's platform data carries from a launcher:
// the proof that the user asked for the program, so that its window may
// take the focus.
struct PlatformData
{
    std::string startupId;       // "desktop-startup-id": X11 startup notification
    std::string activationToken; // "activation-token": Wayland's xdg-activation

    // As a launcher hands them to a program it starts. Here rather than
    // beside the bus calls: the launcher reads them without libdbus.
    static PlatformData fromEnvironment()
    {
        const auto variable = [](const char* name) {
            const char* value = std::getenv(name);
            return std::string(value ? value : "");
        };
        return {variable("DESKTOP_STARTUP_ID"), variable("XDG_ACTIVATION_TOKEN")};
    }
};

// A connection of its own to the session bus, or null when there is none.
// The bus going away does not end the process, as libdbus would have it.
DBusConnection* connectSession();
void disconnect(DBusConnection*& connection);

// How long a second start waits for the running program's answer: it may
// itself be starting, its windows not built yet.
constexpr std::chrono::milliseconds AnswerTimeout{25000};

enum class NameRequest
{
    Owner, // the name is this connection's now
    Taken, // another connection owns it
    Refused,
};

// Asks for the name without queueing: of two starts at the same moment, one
// gets it and the other is told it is taken.
NameRequest requestName(DBusConnection* connection, const char* name);
void releaseName(DBusConnection* connection, const char* name);

enum class Outcome
{
    Activated,   // the running program answered
    NoOwner,     // none runs, or the one that ran ended without answering
    NotAnswered, // the owner did not answer in time, or refused
};

// Calls Activate on the name's owner. Never asks the bus to start a program
// for the name: that program would be this one again.
Outcome activate(DBusConnection* connection, const char* name, const char* objectPath,
                 const PlatformData& data, std::chrono::milliseconds timeout);

} // namespace SessionBus
