#pragma once

#include <QGuiApplication>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

// The X connection Qt opened, or null off X11.
inline xcb_connection_t* xcbConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The root window of the screen Qt opened: the one DISPLAY names
// ("host:display.screen", the first when it names none).
inline xcb_window_t xcbRootWindow(xcb_connection_t* c)
{
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype colon = display.lastIndexOf(':');
    const qsizetype dot = colon < 0 ? -1 : display.indexOf('.', colon + 1);
    int screen = dot < 0 ? 0 : display.mid(dot + 1).toInt();
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it)) {
        if (screen-- == 0)
            return it.data->root;
    }
    return XCB_WINDOW_NONE;
}

struct XcbFree
{
    void operator()(void* p) const { std::free(p); }
};

// A reply from the X server, which the caller frees.
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// The atoms of these names, asked of the server together: one round trip.
// XCB_ATOM_NONE for any the server did not give.
template <size_t N>
std::array<xcb_atom_t, N> internAtoms(xcb_connection_t* c, const std::array<const char*, N>& names)
{
    std::array<xcb_intern_atom_cookie_t, N> cookies;
    for (size_t i = 0; i < N; ++i)
        cookies[i] = xcb_intern_atom(c, 0, uint16_t(std::strlen(names[i])), names[i]);
    std::array<xcb_atom_t, N> atoms;
    for (size_t i = 0; i < N; ++i) {
        const XcbReply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(c, cookies[i], nullptr));
        atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    return atoms;
}
