#include "SessionActivation.h"

#include "SessionBus.h"

#include <QSocketNotifier>
#include <QtGlobal>

#include <cstring>
#include <exception>
#include <memory>
#include <system_error>

#include <dbus/dbus.h>

namespace {

constexpr char Interface[] = "org.freedesktop.Application";
// The platform data's keys, as SessionBus sends them.
constexpr char StartupIdKey[] = "desktop-startup-id";
constexpr char ActivationTokenKey[] = "activation-token";
// Both are short words made by a launcher; a longer one is no launcher's and
// is not acted on (a startup id becomes X messages of 20 bytes each).
constexpr size_t LongestPlatformValue = 1024;

constexpr char Introspection[] = DBUS_INTROSPECT_1_0_XML_DOCTYPE_DECL_NODE
    "<node>\n"
    "  <interface name=\"org.freedesktop.Application\">\n"
    "    <method name=\"Activate\">\n"
    "      <arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/>\n"
    "    </method>\n"
    "    <method name=\"Open\">\n"
    "      <arg type=\"as\" name=\"uris\" direction=\"in\"/>\n"
    "      <arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/>\n"
    "    </method>\n"
    "    <method name=\"ActivateAction\">\n"
    "      <arg type=\"s\" name=\"action_name\" direction=\"in\"/>\n"
    "      <arg type=\"av\" name=\"parameter\" direction=\"in\"/>\n"
    "      <arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/>\n"
    "    </method>\n"
    "  </interface>\n"
    "  <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
    "    <method name=\"Introspect\">\n"
    "      <arg type=\"s\" name=\"xml_data\" direction=\"out\"/>\n"
    "    </method>\n"
    "  </interface>\n"
    "  <interface name=\"org.freedesktop.DBus.Peer\">\n"
    "    <method name=\"Ping\"/>\n"
    "    <method name=\"GetMachineId\">\n"
    "      <arg type=\"s\" name=\"machine_uuid\" direction=\"out\"/>\n"
    "    </method>\n"
    "  </interface>\n"
    "</node>\n";

struct MessageUnref
{
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

// Reads the a{sv} the iterator stands on. Keys other than the two, and values
// that are not strings, are passed over.
ActivationRequest readPlatformData(DBusMessageIter* dictionary)
{
    ActivationRequest request;
    DBusMessageIter entries;
    dbus_message_iter_recurse(dictionary, &entries);
    for (; dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&entries)) {
        DBusMessageIter entry;
        dbus_message_iter_recurse(&entries, &entry);
        const char* key = nullptr;
        dbus_message_iter_get_basic(&entry, &key);
        dbus_message_iter_next(&entry);
        DBusMessageIter variant;
        dbus_message_iter_recurse(&entry, &variant);
        if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_STRING)
            continue;
        const char* value = nullptr;
        dbus_message_iter_get_basic(&variant, &value);
        if (std::strlen(value) > LongestPlatformValue)
            continue;
        if (std::strcmp(key, StartupIdKey) == 0)
            request.startupId = value;
        else if (std::strcmp(key, ActivationTokenKey) == 0)
            request.activationToken = value;
    }
    return request;
}

Message errorReply(DBusMessage* call, const char* name, const char* text)
{
    return Message(dbus_message_new_error(call, name, text));
}

} // namespace

SessionActivation::SessionActivation(const char* name, const char* objectPath,
                                     const SessionBus::PlatformData& request,
                                     std::chrono::milliseconds answerTimeout)
    : m_name(name)
    , m_path(objectPath)
{
    try {
        m_claiming = std::thread(&SessionActivation::claim, this, request, answerTimeout);
    } catch (const std::system_error&) {
        claim(request, answerTimeout);
    }
}

SessionActivation::~SessionActivation()
{
    settle();
    SessionBus::disconnect(m_connection);
}

SessionActivation::Start SessionActivation::start() const
{
    settle();
    return m_start;
}

void SessionActivation::settle() const
{
    if (m_claiming.joinable())
        m_claiming.join();
}

void SessionActivation::claim(const SessionBus::PlatformData& request,
                              std::chrono::milliseconds answerTimeout)
{
    m_connection = SessionBus::connectSession();
    if (!m_connection)
        return;

    // An owner that ends between the request and its answer leaves the name
    // free: ask again. Bounded, for a name that changes hands all the time.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto ownership = SessionBus::requestName(m_connection, m_name.constData());
        if (ownership == SessionBus::NameRequest::Owner) {
            m_start = Start::First;
            return;
        }
        if (ownership == SessionBus::NameRequest::Refused)
            break;
        const auto outcome = SessionBus::activate(m_connection, m_name.constData(),
                                                  m_path.constData(), request, answerTimeout);
        if (outcome == SessionBus::Outcome::Activated)
            m_start = Start::HandedOver;
        if (outcome != SessionBus::Outcome::NoOwner)
            break;
    }
    SessionBus::disconnect(m_connection);
}

void SessionActivation::serve()
{
    settle();
    if (m_start != Start::First || !m_connection || m_notifier)
        return;
    static const DBusObjectPathVTable table = [] {
        DBusObjectPathVTable t{};
        t.message_function = [](DBusConnection*, DBusMessage* message, void* self) {
            return static_cast<SessionActivation*>(self)->handle(message)
                       ? DBUS_HANDLER_RESULT_HANDLED
                       : DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        };
        return t;
    }();
    int fd = -1;
    if (!dbus_connection_register_object_path(m_connection, m_path.constData(), &table, this)
        || !dbus_connection_get_unix_fd(m_connection, &fd))
        return;
    // The socket alone wakes the program: nothing runs while no call comes.
    m_notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SessionActivation::dispatch);
    // A call that came while the program was starting may have been read
    // already, with the answer to the name request; the socket will not
    // announce it again.
    QMetaObject::invokeMethod(this, &SessionActivation::dispatch, Qt::QueuedConnection);
}

void SessionActivation::withdraw()
{
    settle();
    delete m_notifier;
    m_notifier = nullptr;
    if (m_connection && m_start == Start::First)
        SessionBus::releaseName(m_connection, m_name.constData());
    SessionBus::disconnect(m_connection);
}

void SessionActivation::dispatch()
{
    if (!m_connection)
        return;
    dbus_connection_read_write(m_connection, 0);
    while (dbus_connection_dispatch(m_connection) == DBUS_DISPATCH_DATA_REMAINS) {
    }
    if (!dbus_connection_get_is_connected(m_connection) && m_notifier) {
        // The bus is gone; its socket would now wake the program endlessly.
        m_notifier->setEnabled(false);
    }
}

bool SessionActivation::handle(DBusMessage* call)
{
    Message reply;
    bool activate = false;
    ActivationRequest request;
    if (dbus_message_is_method_call(call, Interface, "Activate")) {
        if (dbus_message_has_signature(call, "a{sv}")) {
            DBusMessageIter arguments;
            dbus_message_iter_init(call, &arguments);
            request = readPlatformData(&arguments);
            activate = true;
            reply.reset(dbus_message_new_method_return(call));
        } else {
            reply = errorReply(call, DBUS_ERROR_INVALID_ARGS, "Activate takes a{sv}");
        }
    } else if (dbus_message_is_method_call(call, Interface, "Open")) {
        reply = dbus_message_has_signature(call, "asa{sv}")
                    ? errorReply(call, DBUS_ERROR_NOT_SUPPORTED, "Velmora opens no files")
                    : errorReply(call, DBUS_ERROR_INVALID_ARGS, "Open takes as, a{sv}");
    } else if (dbus_message_is_method_call(call, Interface, "ActivateAction")) {
        reply =
            dbus_message_has_signature(call, "sava{sv}")
                ? errorReply(call, DBUS_ERROR_NOT_SUPPORTED, "Velmora has no actions")
                : errorReply(call, DBUS_ERROR_INVALID_ARGS, "ActivateAction takes s, av, a{sv}");
    } else if (dbus_message_is_method_call(call, DBUS_INTERFACE_INTROSPECTABLE, "Introspect")) {
        reply.reset(dbus_message_new_method_return(call));
        const char* xml = Introspection;
        if (reply
            && !dbus_message_append_args(reply.get(), DBUS_TYPE_STRING, &xml, DBUS_TYPE_INVALID))
            reply.reset();
    } else {
        // libdbus answers the rest: UnknownMethod, and Peer's Ping.
        return false;
    }

    // The caller hears first: a second start ends while the window comes
    // back, rather than after the window system's round trips.
    if (reply && !dbus_message_get_no_reply(call)) {
        dbus_connection_send(m_connection, reply.get(), nullptr);
        dbus_connection_flush(m_connection);
    }
    if (!activate)
        return true;
    // An error in a slot is reported once libdbus has returned, not thrown
    // through it.
    try {
        emit activated(request);
    } catch (...) {
        QMetaObject::invokeMethod(
            this, [failure = std::current_exception()] { std::rethrow_exception(failure); },
            Qt::QueuedConnection);
    }
    return true;
}
