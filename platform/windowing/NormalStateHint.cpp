/*
 * Watches the given windows for a restore from minimised and, on X11, rewrites their WM_HINTS so
 * the initial state reads NormalState. The event filter picks out restores of created top-level
 * windows and never consumes an event. setInitialStateNormal reads up to nine fields, leaves a
 * hint that already says NormalState alone, and otherwise sets the flag and state and writes back
 * as many fields as it read.
 */
#include "NormalStateHint.h"

#include "Xcb.h"

#include <QEvent>
#include <QWidget>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <cstring>

namespace {

// WM_HINTS as the ICCCM lays it out (section 4.1.2.4): nine 32-bit fields,
// flags first, the initial state third.
constexpr int HintFields = 9;
constexpr uint32_t StateHint = 1u << 1;
constexpr uint32_t NormalState = 1;

void setInitialStateNormal(QWidget* window)
{
    xcb_connection_t* c = xcbConnection();
    if (!c)
        return;
    const auto id = xcb_window_t(window->winId());
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, HintFields),
        nullptr));
    // A property shorter than three fields has no initial-state field, so it is left untouched.
    if (!reply || reply->type != XCB_ATOM_WM_HINTS || reply->format != 32
        || xcb_get_property_value_length(reply.get()) < 3 * 4)
        return;
    // Writing back only the length read keeps a short property from gaining zeroed fields.
    const int length = std::min(xcb_get_property_value_length(reply.get()) / 4, HintFields);
    uint32_t hints[HintFields] = {};
    std::memcpy(hints, xcb_get_property_value(reply.get()), size_t(length) * 4);
    if ((hints[0] & StateHint) && hints[2] == NormalState)
        return;
    hints[0] |= StateHint;
    hints[2] = NormalState;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32,
                        uint32_t(length), hints);
    xcb_flush(c);
}

} // namespace

NormalStateHint::NormalStateHint(const QList<QWidget*>& windows, QObject* parent)
    : QObject(parent)
{
    for (QWidget* window : windows)
        watch(window);
}

void NormalStateHint::watch(QWidget* window)
{
    window->installEventFilter(this);
}

bool NormalStateHint::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::WindowStateChange)
        return false;
    auto* window = qobject_cast<QWidget*>(watched);
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    // Checking WA_WState_Created first keeps winId() from making a native window just for this.
    if (window && window->isWindow() && change->oldState().testFlag(Qt::WindowMinimized)
        && !window->isMinimized() && window->testAttribute(Qt::WA_WState_Created))
        setInitialStateNormal(window);
    return false;
}
