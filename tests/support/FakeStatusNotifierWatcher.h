#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>

class FakeWatcherAdaptor;

// A StatusNotifierWatcher on the session bus, on a connection of its own as a
// panel's would be, steered by the test: whether a host is registered, and
// whether it keeps, drops or refuses the items announced to it.
class FakeStatusNotifierWatcher : public QObject, public QDBusContext
{
    Q_OBJECT
public:
    enum class Items
    {
        Keep,
        // Accepted, then forgotten right after the answer, every time.
        DropEach,
        // Answered with an error.
        Refuse,
    };

    explicit FakeStatusNotifierWatcher(bool hostRegistered = true);
    ~FakeStatusNotifierWatcher() override;
    FakeStatusNotifierWatcher(const FakeStatusNotifierWatcher&) = delete;
    FakeStatusNotifierWatcher& operator=(const FakeStatusNotifierWatcher&) = delete;

    // Whether it holds the watcher's name and serves its object.
    bool isServing() const { return m_serving; }
    QDBusConnection connection() const { return m_connection; }

    void setItems(Items items) { m_itemsMode = items; }
    void setHostRegistered(bool registered);
    bool hostRegistered() const { return m_hostRegistered; }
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

    FakeWatcherAdaptor* m_adaptor = nullptr;
    QString m_connectionName;
    QDBusConnection m_connection;
    QStringList m_items;
    Items m_itemsMode = Items::Keep;
    int m_announcements = 0;
    bool m_hostRegistered = true;
    bool m_serving = false;
};
