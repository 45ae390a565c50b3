#pragma once

#include "RegistrationBackoff.h"

#include <QByteArray>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QTimer>

class DBusMenu;
class DBusMenuObject;
class QDBusArgument;
class QDBusMessage;
class QMenu;
class StatusNotifierItemAdaptor;

// One image of an item's icon, signature (iiay): width, height and the
// pixels as ARGB32 in network byte order.
struct SniImage
{
    int width = 0;
    int height = 0;
    QByteArray pixels;
};
using SniImages = QList<SniImage>;

// An item's tip, signature (sa(iiay)ss): icon name, icon, title, text.
struct SniToolTip
{
    QString iconName;
    SniImages images;
    QString title;
    QString text;
};

QDBusArgument& operator<<(QDBusArgument& argument, const SniImage& image);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniImage& image);
QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& tip);
const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& tip);

Q_DECLARE_METATYPE(SniImage)
Q_DECLARE_METATYPE(SniToolTip)

// The program's icon as a StatusNotifierItem (org.kde.StatusNotifierItem,
// as KDE Plasma, Xfce's status tray, GNOME's AppIndicator extension and
// other hosts read it), with its menu exported over com.canonical.dbusmenu.
//
// The item takes a name of its own on the session bus and announces it to
// the StatusNotifierWatcher; hosts learn of it from the watcher. Deleting the
// item gives the name up again, which tells the watcher that it is gone.
//
// A watcher may exist with no host to draw the item (GNOME without its
// AppIndicator extension keeps none, but a leftover watcher process can),
// and a watcher may forget an item it had accepted. So the item follows
// what the watcher says of it, from its signals rather than by asking at
// intervals: it counts as shown while the watcher lists it and reports a
// host, and an item the watcher forgets announces itself again, as the
// backoff allows.
class StatusNotifierItem : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* WatcherService = "org.kde.StatusNotifierWatcher";
    static constexpr const char* WatcherPath = "/StatusNotifierWatcher";
    static constexpr const char* ItemPath = "/StatusNotifierItem";
    static constexpr const char* MenuPath = "/MenuBar";

    // The menu (not owned) is what hosts draw on a right click.
    explicit StatusNotifierItem(QMenu* menu, QObject* parent = nullptr,
                                const RegistrationBackoff& backoff = RegistrationBackoff());
    ~StatusNotifierItem() override;

    // Puts the item on the session bus and announces it to the watcher;
    // false when the bus is not there or refused the name.
    bool registerItem();
    // Announces the item again, to a watcher that took over from another.
    void announce();
    bool isRegistered() const { return m_registered; }
    QString serviceName() const { return m_serviceName; }

    // Whether a host shows the item now: the watcher accepted it, still
    // lists it and has a host registered.
    bool isShown() const { return m_shown; }
    // Announcements in a row that the watcher refused or dropped.
    int attemptsInARow() const { return m_backoff.attemptsInARow(); }

    void setTitle(const QString& title);
    QString title() const { return m_title; }
    void setToolTip(const QString& tip);
    QString toolTip() const { return m_toolTip; }
    void setIcon(const QIcon& icon);
    SniImages images() const { return m_images; }

    DBusMenu* menu() const { return m_menu; }

    // The images hosts get for an icon: sizes up to 64 pixels, which panels
    // scale from; larger ones only make every property read heavier.
    static SniImages imagesFor(const QIcon& icon);

    // Whether an entry of the watcher's list of items, or the name in one of
    // its signals, is the item: the bus name the item announced or the
    // connection's unique name, either alone or followed by an object path.
    static bool namesItem(const QString& entry, const QString& serviceName,
                          const QString& uniqueName);

signals:
    // The host's primary activation (a left click), its context-menu request
    // and its secondary activation (a middle click), at a screen point.
    void activated(const QPoint& screenPos);
    void contextMenuRequested(const QPoint& screenPos);
    void secondaryActivated(const QPoint& screenPos);
    // isShown() changed.
    void shownChanged(bool shown);

private slots:
    // Called by the bus, which connects slots by name only.
    void onWatcherSignal(const QDBusMessage& message);

private:
    void sendAnnouncement();
    void announceLater();
    void readWatcher();
    void setAccepted(bool accepted);
    void updateShown();
    bool namesItem(const QString& entry) const;

    StatusNotifierItemAdaptor* m_adaptor = nullptr;
    DBusMenuObject* m_menuObject = nullptr;
    DBusMenu* m_menu = nullptr;
    QString m_serviceName;
    QString m_title;
    QString m_toolTip;
    SniImages m_images;
    RegistrationBackoff m_backoff;
    QTimer m_retry;
    // Each announcement has a number: only the latest one's answer counts.
    quint64 m_announcements = 0;
    bool m_registered = false;
    // The watcher accepted the last announcement and has not dropped it since.
    bool m_accepted = false;
    // Each acceptance has a number, so that an answer about the watcher's
    // list that was asked for before it cannot be taken for a loss.
    quint64 m_acceptance = 0;
    bool m_listed = false;
    bool m_hostRegistered = false;
    bool m_shown = false;
    bool m_reading = false;
    bool m_readAgain = false;
};
