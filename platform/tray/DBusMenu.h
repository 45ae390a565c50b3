#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusContext>
#include <QDBusVariant>
#include <QList>
#include <QPointer>
#include <QVariantMap>

class QAction;
class QDBusArgument;
class QMenu;

// An entry of a menu as com.canonical.dbusmenu lays it out: its id, its
// properties and the entries below it, signature (ia{sv}av).
struct DBusMenuLayout
{
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayout> children;
};

// An entry's id and properties, signature (ia{sv}).
struct DBusMenuItemProperties
{
    int id = 0;
    QVariantMap properties;
};

// One of the events a host sends in a group, signature (isvu).
struct DBusMenuEvent
{
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayout& layout);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayout& layout);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemProperties& item);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event);

Q_DECLARE_METATYPE(DBusMenuLayout)
Q_DECLARE_METATYPE(DBusMenuItemProperties)
Q_DECLARE_METATYPE(DBusMenuEvent)

// The object at the menu's path, which the menu's adaptor belongs to. The
// bus tells the object, not the adaptor, which call is being answered, so
// the adaptor answers errors through it.
class DBusMenuObject : public QObject, public QDBusContext
{
    Q_OBJECT
public:
    using QObject::QObject;
};

// A QMenu's items offered over D-Bus as com.canonical.dbusmenu (the menu
// interface StatusNotifierItem hosts read: KDE Plasma, Xfce, GNOME's
// AppIndicator extension, libdbusmenu), so that a host can draw the menu
// itself and report which item was chosen.
//
// The QMenu stays the one description of the menu: its actions are read
// whenever a host asks, an item's id is its place among them (1 for the
// first), and a host's click triggers the action, as choosing it in the
// QMenu would. Changes to the actions are announced with LayoutUpdated.
class DBusMenu : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    // The adaptor belongs to the object registered at the menu's path. The
    // menu is not owned.
    DBusMenu(QMenu* menu, DBusMenuObject* object);

    uint version() const { return 3; }
    QString textDirection() const;
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

    // What an entry shows for a property it does not set, as the dbusmenu
    // interface defines it; nothing for a name that is no property of an
    // entry.
    static QVariant defaultProperty(const QString& name);

    // The text a host shows for an action's text: "&" marks the access key
    // in Qt and "_" in dbusmenu, so a literal "_" is doubled and "&&" is a
    // literal "&".
    static QString label(const QString& actionText);

    uint revision() const { return m_revision; }

public slots:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   DBusMenuLayout& layout);
    QList<DBusMenuItemProperties> GetGroupProperties(const QList<int>& ids,
                                                     const QStringList& propertyNames);
    QDBusVariant GetProperty(int id, const QString& name);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    QList<int> EventGroup(const QList<DBusMenuEvent>& events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

signals:
    void LayoutUpdated(uint revision, int parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* action(int id) const;
    QVariantMap properties(int id, const QStringList& names) const;
    bool isKnown(int id) const;
    bool handleEvent(int id, const QString& eventId);
    void sendUnknownIdError(int id);
    void sendError(const QString& message);

    DBusMenuObject* m_object;
    QPointer<QMenu> m_menu;
    uint m_revision = 1;
    bool m_updatePending = false;
};

// Registers the D-Bus types above; call before the menu goes on the bus.
void registerDBusMenuTypes();
