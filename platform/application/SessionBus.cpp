/*
 * Wraps the libdbus calls a start makes on the session bus: connectSession opens a private
 * connection that the bus's disconnect does not end, requestName tries to own a name without
 * queueing, and activate sends org.freedesktop.Application's Activate to the name's current owner
 * with the launcher's platform data as an a{sv} dictionary. requestName, releaseName and activate
 * all take the connection connectSession returned. Message and Error free their libdbus objects on
 * every return path.
 */
#include "SessionBus.h"

#include <memory>

#include <dbus/dbus.h>

namespace {

struct MessageUnref
{
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

// A DBusError must be initialised before a call fills it and freed afterwards; callers here pass
// error.get() and only inspect the name where the outcome depends on it.
class Error
{
public:
    Error() { dbus_error_init(&m_error); }
    ~Error() { dbus_error_free(&m_error); }
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;

    DBusError* get() { return &m_error; }
    bool is(const char* name) const { return dbus_error_has_name(&m_error, name); }

private:
    DBusError m_error;
};

// Adds one "key": variant(string) entry; an empty value adds nothing and still succeeds. The &&
// chain stops at the first failed step, and the caller then treats the message as unsendable.
bool appendEntry(DBusMessageIter* dictionary, const char* key, const std::string& value)
{
    if (value.empty())
        return true;
    const char* text = value.c_str();
    DBusMessageIter entry;
    DBusMessageIter variant;
    // For strings, append_basic takes the address of the char pointer, hence &key and &text.
    return dbus_message_iter_open_container(dictionary, DBUS_TYPE_DICT_ENTRY, nullptr, &entry)
           && dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key)
           && dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "s", &variant)
           && dbus_message_iter_append_basic(&variant, DBUS_TYPE_STRING, &text)
           && dbus_message_iter_close_container(&entry, &variant)
           && dbus_message_iter_close_container(dictionary, &entry);
}

// D-Bus strings are UTF-8 without nul; a variable that is not is left out
// rather than failing the call.
bool sendable(const std::string& text)
{
    // dbus_validate_utf8 reads a C string and stops at the first nul, so an embedded nul is looked
    // for separately.
    return dbus_validate_utf8(text.c_str(), nullptr) && text.find('\0') == std::string::npos;
}

bool appendPlatformData(DBusMessage* message, const SessionBus::PlatformData& data)
{
    DBusMessageIter arguments;
    DBusMessageIter dictionary;
    dbus_message_iter_init_append(message, &arguments);
    // A value that fails sendable makes its clause true without appending; for example, an invalid
    // startupId is skipped and activationToken is still added.
    return dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{sv}", &dictionary)
           && (!sendable(data.startupId)
               || appendEntry(&dictionary, "desktop-startup-id", data.startupId))
           && (!sendable(data.activationToken)
               || appendEntry(&dictionary, "activation-token", data.activationToken))
           && dbus_message_iter_close_container(&arguments, &dictionary);
}

} // namespace

namespace SessionBus {

DBusConnection* connectSession()
{
    Error error;
    // A private connection is not shared with libdbus's own session connection, so disconnect may
    // close it; the error's text is discarded and null alone reports failure.
    DBusConnection* connection = dbus_bus_get_private(DBUS_BUS_SESSION, error.get());
    if (connection)
        dbus_connection_set_exit_on_disconnect(connection, FALSE);
    return connection;
}

void disconnect(DBusConnection*& connection)
{
    if (!connection)
        return;
    // Close comes before the last unref; the pointer is nulled through the reference, so a second
    // call returns at once.
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    connection = nullptr;
}

NameRequest requestName(DBusConnection* connection, const char* name)
{
    Error error;
    // Any other reply, including ALREADY_OWNER or -1 on error, maps to Refused.
    switch (dbus_bus_request_name(connection, name, DBUS_NAME_FLAG_DO_NOT_QUEUE, error.get())) {
    case DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER:
        return NameRequest::Owner;
    case DBUS_REQUEST_NAME_REPLY_EXISTS:
        return NameRequest::Taken;
    default:
        return NameRequest::Refused;
    }
}

void releaseName(DBusConnection* connection, const char* name)
{
    Error error;
    dbus_bus_release_name(connection, name, error.get());
}

Outcome activate(DBusConnection* connection, const char* name, const char* objectPath,
                 const PlatformData& data, std::chrono::milliseconds timeout)
{
    const Message call(
        dbus_message_new_method_call(name, objectPath, "org.freedesktop.Application", "Activate"));
    if (!call || !appendPlatformData(call.get(), data))
        return Outcome::NotAnswered;
    dbus_message_set_auto_start(call.get(), FALSE);

    Error error;
    // Taken to tell an immediate NoReply from one produced by the timeout.
    const auto sent = std::chrono::steady_clock::now();
    const Message reply(dbus_connection_send_with_reply_and_block(
        connection, call.get(), int(timeout.count()), error.get()));
    if (reply)
        return Outcome::Activated;
    // NoReply is also what libdbus says when the time is up; the bus says it
    // at once when the owner disconnected without answering.
    const bool ownerGone =
        error.is(DBUS_ERROR_SERVICE_UNKNOWN) || error.is(DBUS_ERROR_NAME_HAS_NO_OWNER)
        || (error.is(DBUS_ERROR_NO_REPLY) && std::chrono::steady_clock::now() - sent < timeout);
    // With a 25000 ms timeout, NoReply after 3 ms gives NoOwner; NoReply after 25000 ms, or an
    // error such as AccessDenied, gives NotAnswered.
    return ownerGone ? Outcome::NoOwner : Outcome::NotAnswered;
}

} // namespace SessionBus
