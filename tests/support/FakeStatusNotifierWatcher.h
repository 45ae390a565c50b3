#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>

class FakeWatcherAdaptor;

// A StatusNotifierWatcher on the session bus, on a connection of its own as a
// panel's would be, steered by the test: whether a host is registered, and
// whether it keeps, drops or refuses the items announced to it.
//
// Its host holds a name of its own on the bus while registered, on a third
// connection, as a panel's host does, unless the watcher is one that draws
// the items itself (GNOME's AppIndicator extension), whose host has none.
class FakeStatusNotifierWatcher : public QObject, public QDBusContext
{
    Q_OBJECT
public:
    enum class HostName
    {
        Held,
        None,
    };

    enum class Items
    {
        Keep,
        // Accepted, then forgotten right after the answer, every time.
        DropEach,
        // Answered with an error.
        Refuse,
    };

    explicit FakeStatusNotifierWatcher(bool hostRegistered = true,
                                       HostName hostName = HostName::Held);
    ~FakeStatusNotifierWatcher() override;
    FakeStatusNotifierWatcher(const FakeStatusNotifierWatcher&) = delete;
    FakeStatusNotifierWatcher& operator=(const FakeStatusNotifierWatcher&) = delete;

    // Whether it holds the watcher's name and serves its object.
    bool isServing() const { return m_serving; }
    QDBusConnection connection() const { return m_connection; }

    void setItems(Items items) { m_itemsMode = items; }
    // A host registers, or goes: its name comes or goes with it.
    void setHostRegistered(bool registered);
    bool hostRegistered() const { return m_hostRegistered; }
    // The host's name leaves the bus, and the watcher goes on saying that a
    // host is registered, as KDE's does once plasmashell has ended.
    void dropHostName();
    // The host's name while it holds one on the bus, else nothing.
    QString hostName() const { return m_hostNameHeld ? m_hostName : QString(); }
    // Forgets every item it lists: with a signal for each, or only in its
    // list, telling that the list changed.
    void forgetItems(bool announce);

    QStringList items() const { return m_items; }
    // Every announcement it was sent, accepted or not.
    int announcements() const { return m_announcements; }

    // What the bus calls.
    void registerItem(const QString& serviceOrPath);

private:
    void forget(const QString& item, bool announce);
    void holdHostName(bool hold);

    FakeWatcherAdaptor* m_adaptor = nullptr;
    QString m_connectionName;
    QDBusConnection m_connection;
    QString m_hostConnectionName;
    QDBusConnection m_hostConnection;
    QString m_hostName;
    HostName m_hostNameKind = HostName::Held;
    bool m_hostNameHeld = false;
    QStringList m_items;
    Items m_itemsMode = Items::Keep;
    int m_announcements = 0;
    bool m_hostRegistered = true;
    bool m_serving = false;
};
