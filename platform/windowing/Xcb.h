#pragma once

#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

// The X connection Qt opened, or null off X11.
inline xcb_connection_t* xcbConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

struct XcbFree
{
    void operator()(void* p) const { std::free(p); }
};

// A reply from the X server, which the caller frees.
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;
