#pragma once

#include "RegistrationBackoff.h"

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <chrono>

class QDBusServiceWatcher;
class QWidget;
class StatusNotifierHosts;
class StatusNotifierItem;
class X11SystemTray;
class XEmbedTrayIcon;

// The program's icon in the desktop's notification area, with its tip and
// its menu.
//
// It offers what the main window relies on: add, change and delete the icon
// with its picture and tip; report a left double-click and a right-button
// press at a screen point; open the menu at a point.
//
// Two kinds of notification area are served, whichever the desktop has now:
// a StatusNotifierItem host (KDE Plasma, Xfce's status tray, GNOME with the
// AppIndicator extension), found through the StatusNotifierWatcher on the
// session bus, and otherwise an X11 system tray that embeds the icon
// (tint2, IceWM, Fluxbox, trayer). StatusNotifierItem hosts draw the menu
// themselves from the same QMenu's actions; in an X11 tray the program opens
// the QMenu on the right button's press. When hosts come, go or change kind
// while the program runs, the icon follows, and there is always at most one.
// With no host at all the program simply has no icon.
//
// Whether a host really shows the icon at a given moment is known as it
// changes, from what the desktop itself shows: an X11 tray that has embedded
// the icon's window; or a StatusNotifierWatcher that lists the item and has
// a host to draw it, with the host's own name on the bus where hosts hold
// one (a watcher may outlive the panel that drew its items and go on saying
// that it has a host).
//
// Qt's QSystemTrayIcon chooses between the two once per process (a watcher
// present at start means StatusNotifierItem for good, none means X11 for
// good), so it cannot follow a desktop whose tray changes kind.
class TCoolTrayIcon : public QObject
{
    Q_OBJECT
public:
    // What a click reported by the tray host means to the program.
    enum class Action
    {
        None,
        DoubleClick,
        Menu,
    };

    // The notification area the icon is in now.
    enum class Host
    {
        None,
        XEmbed,
        StatusNotifier,
    };

    // Owned by the window it belongs to, never by the application object:
    // the icon then goes before the application does.
    explicit TCoolTrayIcon(QWidget* owner);
    ~TCoolTrayIcon() override;

    void setHint(const QString& hint);
    QString hint() const { return m_hint; }
    void setShowHint(bool show);
    bool showHint() const { return m_showHint; }
    // The tip hosts show: the hint as tipFor() cuts it.
    QString tip() const { return tipFor(m_hint, m_showHint); }
    void setIcon(const QIcon& icon);
    QIcon icon() const { return m_icon; }

    // Adds the icon to the notification area, or deletes it from there. The
    // first time, while the owner window is not yet on screen, the icon is
    // added right after the window's first frame (OwnerWait at the latest).
    void setIconVisible(bool visible);
    bool iconVisible() const { return m_iconVisible; }
    Host host() const { return m_host; }

    // Whether the icon is on show in a notification area now, so that it can
    // bring a hidden window back: docked in an X11 tray, or listed by a
    // StatusNotifierWatcher that has a host, and no host name that the bus
    // held since the watcher came has left without another one there.
    bool isShown() const { return m_shown; }

    // How a StatusNotifierItem that its host drops announces itself again;
    // applies to items made from now on.
    void setRegistrationBackoff(const RegistrationBackoff& backoff) { m_backoff = backoff; }

    // The menu the right button opens. Not owned. The menu itself decides
    // what it highlights and which buttons choose (the main window's is the
    // skinned menu); hosts of the other kind read its actions.
    void setPopupMenu(QMenu* menu);
    QMenu* popupMenu() const { return m_menu; }

    // Opens the menu at a screen point.
    void popupMenuAt(const QPoint& screenPos);

    // A click the host in use reported on the icon, at a screen point.
    void activate(QSystemTrayIcon::ActivationReason reason, const QPoint& screenPos);

    // The tip shown for a hint: the hint cut to at most 127 bytes of UTF-8
    // at a character boundary; nothing when tips are off.
    static QString tipFor(const QString& hint, bool showHint);

    // What an activation means. An X11 tray reports a left press as Trigger
    // and a double-click as Trigger then DoubleClick, so a Trigger alone is a
    // single click and does nothing; StatusNotifierItem hosts never report a
    // double-click, and their activation stands in for it.
    static Action actionFor(QSystemTrayIcon::ActivationReason reason, bool hostReportsDoubleClicks);

    // The StatusNotifierItem while that is the host, for tests.
    StatusNotifierItem* statusNotifierItem() const { return m_item; }

signals:
    // A left double-click on the icon, at the pointer's screen position.
    void doubleClicked(const QPoint& screenPos);
    // A mouse button went down on the icon (the menu opens right after).
    void mousePressed(Qt::MouseButton button, const QPoint& screenPos);
    // isShown() changed.
    void shownChanged(bool shown);

private:
    void onWatcherOwnerChanged(const QString& service, const QString& oldOwner,
                               const QString& newOwner);
    void onX11TrayChanged();
    void onHostNamesChanged();
    bool hostsDraw() const;
    void lookForTrays();
    void updateHost();
    void removeIcon();
    bool addIcon(Host host);
    void updateShown();

    // How long the icon waits for its window's first frame at the most.
    static constexpr std::chrono::milliseconds OwnerWait{250};

    QWidget* m_owner = nullptr;
    bool m_lookedForTrays = false;
    bool m_waitingForOwner = false;
    QDBusServiceWatcher* m_watcherWatch = nullptr;
    StatusNotifierHosts* m_hosts = nullptr;
    X11SystemTray* m_x11Tray = nullptr;
    StatusNotifierItem* m_item = nullptr;
    XEmbedTrayIcon* m_embedded = nullptr;
    RegistrationBackoff m_backoff;
    QPointer<QMenu> m_menu;
    QString m_hint;
    QIcon m_icon;
    Host m_host = Host::None;
    bool m_watcherPresent = false;
    // A host held a name on the bus since the watcher there now came: its
    // hosts are ones that hold names, and none left means none draws.
    bool m_hostNamesSeen = false;
    bool m_showHint = true;
    bool m_iconVisible = false;
    bool m_shown = false;
};
