#pragma once

#include "SessionBus.h"

#include <chrono>
#include <optional>
#include <string>

// The one call a second start makes on the session bus, written on the
// bus's socket by hand: the running program's Activate, with the launcher's
// startup id and activation token. The launcher that makes it needs the C
// library and nothing else, so that a start handed over costs a fraction of
// what loading the D-Bus library alone costs (it brings systemd's library
// and its compression and cryptography libraries with it). Anything this
// does not understand ends in Unsupported, and the program, which asks with
// the D-Bus library, decides.
namespace BusWire {

enum class Outcome
{
    Activated,   // the running program answered
    NoOwner,     // no program owns the name, or its owner ended without answering
    NotAnswered, // the owner did not answer in time, or answered with an error
    Unsupported, // no session bus, or one this cannot reach
};

// The socket a D-Bus address names, as sun_path bytes: a file's path, or an
// abstract name with its leading NUL. Only "unix:path=" and "unix:abstract="
// are understood, in the first entry of the list that holds one.
std::optional<std::string> unixSocketOf(const std::string& address);

// The session bus's address: DBUS_SESSION_BUS_ADDRESS, else the socket
// XDG_RUNTIME_DIR/bus where a user's bus listens.
std::string sessionAddress();

struct Request
{
    std::string name;       // the running program's name on the bus
    std::string objectPath; // where it serves org.freedesktop.Application
    // Each value sent when not empty and valid UTF-8, as the running
    // program's bus library would send it.
    SessionBus::PlatformData platform;
};

// Calls Activate, never asking the bus to start a program for the name.
Outcome activate(const std::string& address, const Request& request,
                 std::chrono::milliseconds timeout);

} // namespace BusWire
