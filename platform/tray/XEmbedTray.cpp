#include "XEmbedTray.h"

#include "Xcb.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

namespace {

xcb_atom_t internAtom(xcb_connection_t* c, const QByteArray& name)
{
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The screen DISPLAY names ("host:display.screen", the first when none),
// which is the screen Qt opens and whose tray selection Qt's own tray uses.
int screenNumber()
{
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype colon = display.lastIndexOf(':');
    const qsizetype dot = colon < 0 ? -1 : display.indexOf('.', colon + 1);
    return dot < 0 ? 0 : display.mid(dot + 1).toInt();
}

} // namespace

X11SystemTray::X11SystemTray(QObject* parent)
    : QObject(parent)
{
    xcb_connection_t* c = xcbConnection();
    if (!c)
        return;
    m_selection = internAtom(c, "_NET_SYSTEM_TRAY_S" + QByteArray::number(screenNumber()));
    m_manager = internAtom(c, "MANAGER");
    QCoreApplication::instance()->installNativeEventFilter(this);
    lookUp();
}

X11SystemTray::~X11SystemTray()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11SystemTray::supported()
{
    return xcbConnection() != nullptr;
}

void X11SystemTray::lookUp()
{
    xcb_connection_t* c = xcbConnection();
    m_tray = 0;
    if (!c || m_selection == XCB_ATOM_NONE)
        return;
    const XcbReply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_selection), nullptr));
    m_tray = reply ? reply->owner : 0;
    if (m_tray) {
        // Its end comes as a DestroyNotify.
        const quint32 mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, m_tray, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
    }
}

bool X11SystemTray::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result)
{
    Q_UNUSED(result);
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & ~0x80) {
    case XCB_CLIENT_MESSAGE: {
        // A new tray announces itself to every client with a MANAGER message
        // on the root window (Qt listens to the root's structure events).
        const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (client->type == m_manager && client->format == 32
            && client->data.data32[1] == m_selection) {
            lookUp();
            emit changed();
        }
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        if (m_tray && destroyed->window == m_tray) {
            m_tray = 0;
            emit changed();
        }
        break;
    }
    default:
        break;
    }
    return false;
}

XEmbedTrayIcon::XEmbedTrayIcon(const QIcon& icon, const QString& tip)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint)
    , m_icon(icon)
{
    // Qt's xcb platform embeds a window of this name in the system tray: it
    // gives it the tray's visual, asks the tray to dock it and leaves the
    // mapping to the tray, as it does for QSystemTrayIcon's own window
    // (QXcbWindow::isTrayIconWindow in qtbase's qxcbwindow.h). Qt makes the
    // request to the tray it last looked up, and asking whether a tray is
    // available is what makes it look.
    setObjectName(QStringLiteral("QSystemTrayIconSys"));
    QSystemTrayIcon::isSystemTrayAvailable();

    setToolTip(tip);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_TranslucentBackground);
    // The size GNOME's tray and most others give an icon.
    const QSize size(22, 22);
    setGeometry(QRect(QPoint(0, 0), size));
    setMinimumSize(size);

    if (xcb_connection_t* c = xcbConnection()) {
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = screenNumber(); i > 0 && screens.rem > 0; --i)
            xcb_screen_next(&screens);
        if (screens.rem > 0)
            m_root = screens.data->root;
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

XEmbedTrayIcon::~XEmbedTrayIcon()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool XEmbedTrayIcon::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result)
{
    Q_UNUSED(result);
    const WId own = internalWinId();
    if (eventType != "xcb_generic_event_t" || !own)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & ~0x80) {
    case XCB_REPARENT_NOTIFY: {
        // Trays take the window into one of theirs; when a tray ends, the
        // window comes back to the root (it is in the tray's save set).
        const auto* reparent = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
        if (reparent->window == own)
            setDocked(reparent->parent != m_root);
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        if (destroyed->window == own)
            setDocked(false);
        break;
    }
    default:
        break;
    }
    return false;
}

void XEmbedTrayIcon::setDocked(bool docked)
{
    if (docked == m_docked)
        return;
    m_docked = docked;
    emit dockedChanged(docked);
}

void XEmbedTrayIcon::setIcon(const QIcon& icon)
{
    m_icon = icon;
    update();
}

void XEmbedTrayIcon::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->globalPosition().toPoint();
    switch (event->button()) {
    case Qt::LeftButton:
        emit activated(QSystemTrayIcon::Trigger, at);
        break;
    case Qt::RightButton:
        emit activated(QSystemTrayIcon::Context, at);
        break;
    case Qt::MiddleButton:
        emit activated(QSystemTrayIcon::MiddleClick, at);
        break;
    default:
        break;
    }
}

void XEmbedTrayIcon::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit activated(QSystemTrayIcon::DoubleClick, event->globalPosition().toPoint());
}

void XEmbedTrayIcon::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    m_icon.paint(&painter, rect());
}
