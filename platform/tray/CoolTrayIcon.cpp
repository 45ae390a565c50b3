#include "CoolTrayIcon.h"

#include "FirstFrame.h"
#include "StatusNotifierHosts.h"
#include "StatusNotifierItem.h"
#include "XEmbedTray.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {
constexpr qsizetype MaxTipBytes = 127;

qsizetype utf8Length(char32_t codePoint)
{
    if (codePoint < 0x80)
        return 1;
    if (codePoint < 0x800)
        return 2;
    if (codePoint < 0x10000)
        return 3;
    return 4;
}
} // namespace

TCoolTrayIcon::TCoolTrayIcon(QWidget* owner)
    : QObject(owner)
    , m_owner(owner)
{
}

void TCoolTrayIcon::lookForTrays()
{
    if (m_lookedForTrays)
        return;
    m_lookedForTrays = true;
    if (X11SystemTray::supported()) {
        m_x11Tray = new X11SystemTray(this);
        connect(m_x11Tray, &X11SystemTray::changed, this, &TCoolTrayIcon::onX11TrayChanged);
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        const QString watcher = QLatin1String(StatusNotifierItem::WatcherService);
        m_watcherWatch =
            new QDBusServiceWatcher(watcher, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_watcherWatch, &QDBusServiceWatcher::serviceOwnerChanged, this,
                &TCoolTrayIcon::onWatcherOwnerChanged);
        m_watcherPresent = bus.interface()->isServiceRegistered(watcher);
        m_hosts = new StatusNotifierHosts(bus, this);
        connect(m_hosts, &StatusNotifierHosts::changed, this, &TCoolTrayIcon::onHostNamesChanged);
    }
}

TCoolTrayIcon::~TCoolTrayIcon()
{
    // Leave the notification area before anything else goes, telling no
    // one: the window that owns the icon is going too.
    blockSignals(true);
    removeIcon();
}

void TCoolTrayIcon::setHint(const QString& hint)
{
    m_hint = hint;
    if (m_item)
        m_item->setToolTip(tip());
    if (m_embedded)
        m_embedded->setToolTip(tip());
}

void TCoolTrayIcon::setShowHint(bool show)
{
    m_showHint = show;
    setHint(m_hint);
}

void TCoolTrayIcon::setIcon(const QIcon& icon)
{
    m_icon = icon;
    if (m_item)
        m_item->setIcon(icon);
    if (m_embedded)
        m_embedded->setIcon(icon);
}

void TCoolTrayIcon::setIconVisible(bool visible)
{
    m_iconVisible = visible;
    if (!m_lookedForTrays) {
        if (!visible || m_waitingForOwner)
            return;
        // Finding the trays and docking in one take longer than anything
        // else the window needs before it is first on screen; the icon
        // follows its window's first frame instead of holding it up.
        const QWindow* window = m_owner ? m_owner->windowHandle() : nullptr;
        if (m_owner && !(window && window->isExposed())) {
            m_waitingForOwner = true;
            afterFirstFrame(
                m_owner,
                [this] {
                    m_waitingForOwner = false;
                    lookForTrays();
                    updateHost();
                },
                OwnerWait);
            return;
        }
        lookForTrays();
    }
    updateHost();
}

void TCoolTrayIcon::onWatcherOwnerChanged(const QString& service, const QString& oldOwner,
                                          const QString& newOwner)
{
    Q_UNUSED(service);
    m_watcherPresent = !newOwner.isEmpty();
    // A new watcher may be one that draws its items itself, with no host
    // names: it is judged by what it brings.
    m_hostNamesSeen = m_hosts && m_hosts->any();
    // A watcher that took over from another knows nothing of the item yet.
    if (m_item && !oldOwner.isEmpty() && m_watcherPresent)
        m_item->announce();
    updateHost();
    updateShown();
}

void TCoolTrayIcon::onX11TrayChanged()
{
    // A tray that went away took the embedded window with it, and a new
    // tray has to be asked to embed a new one.
    if (m_host == Host::XEmbed)
        removeIcon();
    updateHost();
}

void TCoolTrayIcon::onHostNamesChanged()
{
    if (m_hosts->any())
        m_hostNamesSeen = true;
    updateShown();
}

bool TCoolTrayIcon::hostsDraw() const
{
    return !m_hostNamesSeen || (m_hosts && m_hosts->any());
}

void TCoolTrayIcon::updateHost()
{
    Host wanted = Host::None;
    if (m_iconVisible) {
        if (m_watcherPresent)
            wanted = Host::StatusNotifier;
        else if (m_x11Tray && m_x11Tray->present())
            wanted = Host::XEmbed;
    }
    if (wanted == m_host)
        return;
    removeIcon();
    // A bus that refuses the item leaves the X11 tray, if there is one.
    if (!addIcon(wanted) && m_x11Tray && m_x11Tray->present())
        addIcon(Host::XEmbed);
}

void TCoolTrayIcon::removeIcon()
{
    delete m_item;
    m_item = nullptr;
    delete m_embedded;
    m_embedded = nullptr;
    m_host = Host::None;
    updateShown();
}

void TCoolTrayIcon::updateShown()
{
    bool shown = false;
    switch (m_host) {
    case Host::None:
        break;
    case Host::XEmbed:
        shown = m_embedded && m_embedded->isDocked();
        break;
    case Host::StatusNotifier:
        shown = m_item && m_item->isShown() && hostsDraw();
        break;
    }
    if (shown == m_shown)
        return;
    m_shown = shown;
    emit shownChanged(shown);
}

bool TCoolTrayIcon::addIcon(Host host)
{
    switch (host) {
    case Host::None:
        break;
    case Host::StatusNotifier:
        m_item = new StatusNotifierItem(m_menu, this, m_backoff);
        m_item->setTitle(QGuiApplication::applicationDisplayName());
        m_item->setToolTip(tip());
        m_item->setIcon(m_icon);
        connect(m_item, &StatusNotifierItem::activated, this,
                [this](const QPoint& at) { activate(QSystemTrayIcon::Trigger, at); });
        connect(m_item, &StatusNotifierItem::contextMenuRequested, this,
                [this](const QPoint& at) { activate(QSystemTrayIcon::Context, at); });
        connect(m_item, &StatusNotifierItem::secondaryActivated, this,
                [this](const QPoint& at) { activate(QSystemTrayIcon::MiddleClick, at); });
        connect(m_item, &StatusNotifierItem::shownChanged, this, &TCoolTrayIcon::updateShown);
        if (!m_item->registerItem()) {
            delete m_item;
            m_item = nullptr;
            return false;
        }
        break;
    case Host::XEmbed:
        m_embedded = new XEmbedTrayIcon(m_icon, tip());
        connect(m_embedded, &XEmbedTrayIcon::activated, this, &TCoolTrayIcon::activate);
        connect(m_embedded, &XEmbedTrayIcon::dockedChanged, this, &TCoolTrayIcon::updateShown);
        m_embedded->show();
        break;
    }
    m_host = host;
    updateShown();
    return true;
}

void TCoolTrayIcon::setPopupMenu(QMenu* menu)
{
    m_menu = menu;
    // Hosts read the menu from the item.
    if (m_item) {
        removeIcon();
        updateHost();
    }
}

void TCoolTrayIcon::popupMenuAt(const QPoint& screenPos)
{
    if (!m_menu)
        return;
    // The menu is a pop-up that grabs the pointer and the keyboard while it
    // is open, which is what bringing the program to the foreground first
    // achieves where menus do not grab: keys reach the menu, and a click
    // anywhere else closes it.
    m_menu->popup(screenPos);
}

QString TCoolTrayIcon::tipFor(const QString& hint, bool showHint)
{
    if (!showHint)
        return {};
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < hint.size()) {
        qsizetype next = end + 1;
        char32_t codePoint = hint.at(end).unicode();
        if (hint.at(end).isHighSurrogate() && next < hint.size()
            && hint.at(next).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(hint.at(end), hint.at(next));
            ++next;
        }
        bytes += utf8Length(codePoint);
        if (bytes > MaxTipBytes)
            break;
        end = next;
    }
    return hint.left(end);
}

TCoolTrayIcon::Action TCoolTrayIcon::actionFor(QSystemTrayIcon::ActivationReason reason,
                                               bool hostReportsDoubleClicks)
{
    switch (reason) {
    case QSystemTrayIcon::DoubleClick:
        return Action::DoubleClick;
    case QSystemTrayIcon::Trigger:
        return hostReportsDoubleClicks ? Action::None : Action::DoubleClick;
    case QSystemTrayIcon::Context:
        return Action::Menu;
    case QSystemTrayIcon::MiddleClick:
    case QSystemTrayIcon::Unknown:
        break;
    }
    return Action::None;
}

void TCoolTrayIcon::activate(QSystemTrayIcon::ActivationReason reason, const QPoint& screenPos)
{
    // A host that gives no point on any screen (some send 0, 0) gets the
    // menu at the pointer.
    const QPoint where = QGuiApplication::screenAt(screenPos) ? screenPos : QCursor::pos();
    switch (actionFor(reason, m_host == Host::XEmbed)) {
    case Action::None:
        break;
    case Action::DoubleClick:
        emit doubleClicked(where);
        break;
    case Action::Menu:
        emit mousePressed(Qt::RightButton, where);
        popupMenuAt(where);
        break;
    }
}
