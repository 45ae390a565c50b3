#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

class QWidget;

// Brings a top-level window back the way a restore from its taskbar entry
// does: out of the minimised state, shown when hidden, raised and active.
//
// startupId and activationToken are the launcher's, when a launcher asked
// for the window (empty otherwise). On X11 the window manager is asked with
// the time of the user's action that the startup id carries, or else with
// the X server's time now, so that its focus-stealing prevention lets the
// window in front; the launcher's startup sequence is ended. On Wayland the
// token goes with the activation request.
void bringBack(QWidget* window, const QByteArray& startupId, const QByteArray& activationToken);

// The X server time in a startup notification id's "_TIME" suffix (the
// freedesktop.org Startup Notification Protocol), if it has a valid one.
std::optional<quint32> startupTime(const QByteArray& startupId);

// The "remove" message that ends a startup sequence, as its bytes on the
// wire: the id quoted where the protocol asks for it, and the closing nul.
QByteArray startupRemoveMessage(const QByteArray& startupId);
