#pragma once

#include <QByteArray>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QTimer>

class DBusMenu;
class QDBusArgument;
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
class StatusNotifierItem : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* WatcherService = "org.kde.StatusNotifierWatcher";
    static constexpr const char* ItemPath = "/StatusNotifierItem";
    static constexpr const char* MenuPath = "/MenuBar";

    // The menu (not owned) is what hosts draw on a right click.
    explicit StatusNotifierItem(QMenu* menu, QObject* parent = nullptr);
    ~StatusNotifierItem() override;

    // Puts the item on the session bus and announces it to the watcher;
    // false when the bus is not there or refused the name.
    bool registerItem();
    // Announces the item again, to a watcher that took over from another.
    void announce();
    bool isRegistered() const { return m_registered; }
    QString serviceName() const { return m_serviceName; }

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

signals:
    // The host's primary activation (a left click), its context-menu request
    // and its secondary activation (a middle click), at a screen point.
    void activated(const QPoint& screenPos);
    void contextMenuRequested(const QPoint& screenPos);
    void secondaryActivated(const QPoint& screenPos);

private:
    void sendAnnouncement();

    StatusNotifierItemAdaptor* m_adaptor = nullptr;
    QObject* m_menuObject = nullptr;
    DBusMenu* m_menu = nullptr;
    QString m_serviceName;
    QString m_title;
    QString m_toolTip;
    SniImages m_images;
    QTimer m_retry;
    int m_attempts = 0;
    bool m_registered = false;
};
