#include "WindowActivation.h"

#include "Xcb.h"

#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <cstring>

namespace {

struct Atoms
{
    xcb_atom_t activeWindow;
    xcb_atom_t startupInfoBegin;
    xcb_atom_t startupInfo;
};

// Asked of the server once.
const Atoms& atoms(xcb_connection_t* c)
{
    static const Atoms known = [c] {
        const auto [activeWindow, startupInfoBegin, startupInfo] = internAtoms<3>(
            c, {"_NET_ACTIVE_WINDOW", "_NET_STARTUP_INFO_BEGIN", "_NET_STARTUP_INFO"});
        return Atoms{activeWindow, startupInfoBegin, startupInfo};
    }();
    return known;
}

xcb_window_t rootOf(xcb_connection_t* c, xcb_window_t window)
{
    const XcbReply<xcb_get_geometry_reply_t> reply(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    return reply ? reply->root : xcb_window_t(XCB_WINDOW_NONE);
}

// The X server's time now, the way toolkits learn it: a property change on a
// window of one's own comes back with the server's timestamp. On a connection
// of its own, as Qt's would hand the event to Qt; only taken when the window
// is asked back, which is rare. XCB_CURRENT_TIME when the server cannot be
// reached.
xcb_timestamp_t serverTimeNow()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    const xcb_setup_t* setup = xcb_connection_has_error(c) ? nullptr : xcb_get_setup(c);
    const xcb_screen_t* screen = setup ? xcb_setup_roots_iterator(setup).data : nullptr;
    if (screen) {
        const xcb_window_t window = xcb_generate_id(c);
        const uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                          XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_change_property(c, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            0, nullptr);
        xcb_flush(c);
        while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
            const bool found = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
            if (found)
                time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
            std::free(event);
            if (found)
                break;
        }
    }
    xcb_disconnect(c);
    return time;
}

// _NET_ACTIVE_WINDOW from an application, as freedesktop.org's Extended
// Window Manager Hints define it. Sent after the map request of a window
// just shown, on the same connection, so the window manager handles it once
// the window is managed.
void requestActivation(xcb_connection_t* c, xcb_window_t window, xcb_window_t root,
                       xcb_timestamp_t time)
{
    constexpr uint32_t FromApplication = 1;
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atoms(c).activeWindow;
    message.data.data32[0] = FromApplication;
    message.data.data32[1] = time;
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
}

// A message of the Startup Notification Protocol: 20 bytes a client message
// to the root, the first of type _NET_STARTUP_INFO_BEGIN.
void sendStartupMessage(xcb_connection_t* c, xcb_window_t window, xcb_window_t root,
                        const QByteArray& text)
{
    const xcb_atom_t begin = atoms(c).startupInfoBegin;
    const xcb_atom_t more = atoms(c).startupInfo;
    constexpr qsizetype Chunk = 20;
    for (qsizetype offset = 0; offset < text.size(); offset += Chunk) {
        xcb_client_message_event_t message;
        std::memset(&message, 0, sizeof message);
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 8;
        message.window = window;
        message.type = offset == 0 ? begin : more;
        std::memcpy(message.data.data8, text.constData() + offset,
                    size_t(std::min(Chunk, text.size() - offset)));
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&message));
    }
}

} // namespace

std::optional<quint32> startupTime(const QByteArray& startupId)
{
    const qsizetype at = startupId.lastIndexOf("_TIME");
    if (at < 0)
        return std::nullopt;
    const QByteArray digits = startupId.mid(at + 5);
    if (digits.isEmpty() || digits.size() > 10
        || !std::all_of(digits.begin(), digits.end(), [](char d) { return d >= '0' && d <= '9'; }))
        return std::nullopt;
    const qulonglong time = digits.toULongLong();
    // 0 is CurrentTime, no time of an action.
    if (time == 0 || time > 0xffffffffULL)
        return std::nullopt;
    return quint32(time);
}

QByteArray startupRemoveMessage(const QByteArray& startupId)
{
    QByteArray value = startupId;
    if (value.contains(' ') || value.contains('"') || value.contains('\\')) {
        value.replace('\\', "\\\\");
        value.replace('"', "\\\"");
        value = '"' + value + '"';
    }
    QByteArray message = "remove: ID=" + value;
    message.append('\0');
    return message;
}

void bringBack(QWidget* window, const QByteArray& startupId, const QByteArray& activationToken)
{
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();

    if (xcb_connection_t* c = xcbConnection()) {
        const auto id = xcb_window_t(window->winId());
        const xcb_window_t root = rootOf(c, id);
        if (root == XCB_WINDOW_NONE)
            return;
        // Qt would ask with the time of the last X event it saw, which may be
        // long before the user asked for the window again.
        const std::optional<quint32> launcherTime = startupTime(startupId);
        requestActivation(c, id, root, launcherTime ? *launcherTime : serverTimeNow());
        if (!startupId.isEmpty())
            sendStartupMessage(c, id, root, startupRemoveMessage(startupId));
        xcb_flush(c);
        return;
    }

    // Qt's Wayland plugin presents the token in the variable with its next
    // activation request, and clears it; it is cleared here too, so that no
    // program started later (the web browser) inherits it.
    const QByteArray token = activationToken.isEmpty() ? startupId : activationToken;
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    if (wayland && !token.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", token);
    window->activateWindow();
    if (wayland && !token.isEmpty())
        qunsetenv("XDG_ACTIVATION_TOKEN");
}
