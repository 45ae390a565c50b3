#pragma once

class QWidget;

// Whether a top-level window has an entry in the taskbar, as X11 taskbars
// read it: _NET_WM_STATE_SKIP_TASKBAR in the window's _NET_WM_STATE, as
// freedesktop.org's Extended Window Manager Hints define it (the section on
// application window properties).
// Off X11 (Wayland, offscreen) these do nothing.
namespace X11Taskbar {

bool available();

// For a window that is not mapped: written into its own _NET_WM_STATE, which
// the window manager reads when it maps the window (Qt keeps atoms it does
// not manage itself when it maps a window).
void setSkipTaskbarProperty(QWidget* window, bool skip);

// For a mapped window: the window manager owns its _NET_WM_STATE then, so
// the change is asked of it with a client message to the root window.
void requestSkipTaskbar(QWidget* window, bool skip);

} // namespace X11Taskbar
