/*
 * Sets or clears the skip-taskbar atom in a window's _NET_WM_STATE on X11, either by rewriting the
 * property on the window itself or by asking the window manager with a client message sent to the
 * window's root. Both paths look the two atoms up through stateAtoms, do nothing when there is no
 * X connection, no widget or an atom the server did not give, and flush the connection so the
 * request leaves at once rather than waiting for the next flush.
 */
#include "X11Taskbar.h"

#include "Xcb.h"

#include <QList>
#include <QWidget>
#include <cstring>

namespace {

struct StateAtoms
{
    xcb_atom_t state = XCB_ATOM_NONE;
    xcb_atom_t skipTaskbar = XCB_ATOM_NONE;

    // A failed intern leaves XCB_ATOM_NONE, and either function then gives up rather than write or
    // ask for a meaningless atom.
    bool valid() const { return state != XCB_ATOM_NONE && skipTaskbar != XCB_ATOM_NONE; }
};

// Asked of the server once: the pop-up's state is set on the way to every
// reminder, and each round trip there delays it.
const StateAtoms& stateAtoms(xcb_connection_t* c)
{
    // The static is built on the first call with that call's connection; every later call returns
    // the same two atoms whatever connection it passes.
    static const StateAtoms atoms = [c] {
        const auto [state, skipTaskbar] =
            internAtoms<2>(c, {"_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"});
        return StateAtoms{state, skipTaskbar};
    }();
    return atoms;
}

xcb_window_t rootOf(xcb_connection_t* c, xcb_window_t window)
{
    // A failed geometry request gives no reply, so the window counts as having no root and the
    // request is dropped.
    const XcbReply<xcb_get_geometry_reply_t> reply(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    return reply ? reply->root : xcb_window_t(XCB_WINDOW_NONE);
}

} // namespace

namespace X11Taskbar {

bool available()
{
    return xcbConnection() != nullptr;
}

void setSkipTaskbarProperty(QWidget* window, bool skip)
{
    xcb_connection_t* c = xcbConnection();
    if (!c || !window)
        return;
    const auto id = xcb_window_t(window->winId());
    const StateAtoms& atomsOf = stateAtoms(c);
    if (!atomsOf.valid())
        return;
    const xcb_atom_t state = atomsOf.state;
    const xcb_atom_t skipTaskbar = atomsOf.skipTaskbar;

    QList<xcb_atom_t> atoms;
    // The state is read first so any other atoms the window already has survive the rewrite; up to
    // 1024 values are asked for.
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, id, state, XCB_ATOM_ATOM, 0, 1024), nullptr));
    // Any other type or format counts as an empty state.
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        // The value length is in bytes, so 12 bytes give 3 atoms.
        for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i)
            atoms.append(values[i]);
    }
    // Removing before appending keeps the atom from ever appearing twice, and with skip false
    // leaves it out.
    atoms.removeAll(skipTaskbar);
    if (skip)
        atoms.append(skipTaskbar);

    // An empty list deletes the property rather than writing one with no values.
    if (atoms.isEmpty())
        xcb_delete_property(c, id, state);
    else
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                            uint32_t(atoms.size()), atoms.constData());
    xcb_flush(c);
}

void requestSkipTaskbar(QWidget* window, bool skip)
{
    xcb_connection_t* c = xcbConnection();
    if (!c || !window)
        return;
    const auto id = xcb_window_t(window->winId());
    const xcb_window_t root = rootOf(c, id);
    const StateAtoms& atomsOf = stateAtoms(c);
    if (root == XCB_WINDOW_NONE || !atomsOf.valid())
        return;
    const xcb_atom_t state = atomsOf.state;
    const xcb_atom_t skipTaskbar = atomsOf.skipTaskbar;

    // The action and source codes of a _NET_WM_STATE client message as the EWMH define them: 0
    // removes, 1 adds, source 1 is a normal application.
    constexpr uint32_t Remove = 0, Add = 1, FromApplication = 1;
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = state;
    message.data.data32[0] = skip ? Add : Remove;
    message.data.data32[1] = skipTaskbar;
    // No second property is changed in the same message.
    message.data.data32[2] = 0;
    message.data.data32[3] = FromApplication;
    // The message goes to the root with the substructure masks, which is where the window manager
    // listens for such requests.
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(c);
}

} // namespace X11Taskbar
