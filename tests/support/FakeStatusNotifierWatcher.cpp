/*
 * A StatusNotifierWatcher for tests, on the session bus. The adaptor exports the watcher's
 * properties, slots and signals, and forwards each call and property read to the
 * FakeStatusNotifierWatcher that owns it. The watcher holds two named connections of its own: one
 * serves the watcher's name and object, the other holds the host's name when the test asks for it.
 * Incoming registrations are kept, dropped or refused according to the mode the test set, and
 * every one is counted.
 */
#include "FakeStatusNotifierWatcher.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTimer>

namespace {
const QString Watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");
// Shared by every instance, so each watcher gets connection and host names that no earlier one
// used.
int connections = 0;
} // namespace

// The watcher's interface as the bus exports it.
class FakeWatcherAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    explicit FakeWatcherAdaptor(FakeStatusNotifierWatcher* watcher)
        : QDBusAbstractAdaptor(watcher)
        , m_watcher(watcher)
    {
    }

    QStringList items() const { return m_watcher->items(); }
    bool hostRegistered() const { return m_watcher->hostRegistered(); }
    int protocolVersion() const { return 0; }

public slots:
    // Called by the bus through the adaptor; registerItem relies on this, because it reads the
    // caller from the message being handled.
    void RegisterStatusNotifierItem(const QString& serviceOrPath)
    {
        m_watcher->registerItem(serviceOrPath);
    }
    void RegisterStatusNotifierHost(const QString& service) { Q_UNUSED(service); }

signals:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierItemUnregistered(const QString& item);
    void StatusNotifierHostRegistered();
    void StatusNotifierHostUnregistered();

private:
    FakeStatusNotifierWatcher* m_watcher;
};

// Only the first name increments the counter; the later ones reuse its value, so all three names
// of one watcher end in the same number.
FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(bool hostRegistered, HostName hostName)
    : m_connectionName(QStringLiteral("fake-watcher-%1").arg(++connections))
    , m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName))
    , m_hostConnectionName(QStringLiteral("fake-host-%1").arg(connections))
    , m_hostConnection(
          QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_hostConnectionName))
    , m_hostName(QStringLiteral("org.kde.StatusNotifierHost-fake-%1").arg(connections))
    , m_hostNameKind(hostName)
    , m_hostRegistered(hostRegistered)
{
    // The adaptor is a child of the watcher, so it is deleted with it.
    m_adaptor = new FakeWatcherAdaptor(this);
    // A host that is there when the watcher starts holds its name already.
    holdHostName(hostRegistered);
    // Each step runs only if the one before it succeeded, so isServing is false as soon as any of
    // them fails.
    m_serving = m_connection.isConnected()
                && m_connection.registerObject(WatcherPath, this, QDBusConnection::ExportAdaptors)
                && m_connection.registerService(Watcher);
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher()
{
    // The host's name is released before its connection is closed, and the watcher's service and
    // object are dropped before its own connection.
    holdHostName(false);
    QDBusConnection::disconnectFromBus(m_hostConnectionName);
    m_connection.unregisterService(Watcher);
    m_connection.unregisterObject(WatcherPath);
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void FakeStatusNotifierWatcher::holdHostName(bool hold)
{
    // A watcher built with HostName::None never takes the name, whatever it is asked to do.
    hold = hold && m_hostNameKind == HostName::Held;
    // Asking for the state it already has does nothing, so the name is never registered or
    // released twice.
    if (hold == m_hostNameHeld)
        return;
    m_hostNameHeld = hold;
    if (hold) {
        // If the name cannot be taken, the whole test run stops rather than carrying on with a
        // host that cannot be seen.
        if (!m_hostConnection.registerService(m_hostName))
            qFatal("the fake host could not take its name");
    } else {
        m_hostConnection.unregisterService(m_hostName);
    }
}

void FakeStatusNotifierWatcher::dropHostName()
{
    holdHostName(false);
}

void FakeStatusNotifierWatcher::registerItem(const QString& serviceOrPath)
{
    // Counted before the mode is checked, so refused announcements are counted too.
    ++m_announcements;
    if (m_itemsMode == Items::Refuse) {
        // The error becomes the bus reply to the caller's method call, which is possible only
        // while handling a call from the bus.
        sendErrorReply(QDBusError::Failed, QStringLiteral("refused"));
        return;
    }
    // Listed as KDE's watcher lists items: the bus name and the path.
    const QString item = serviceOrPath.startsWith(QLatin1Char('/'))
                             ? message().service() + serviceOrPath
                             : serviceOrPath + QStringLiteral("/StatusNotifierItem");
    // A repeated announcement is not listed twice, but the registered signal is emitted again.
    if (!m_items.contains(item))
        m_items.append(item);
    emit m_adaptor->StatusNotifierItemRegistered(item);
    if (m_itemsMode == Items::DropEach) {
        // After the answer has gone out, as a host that drops what it had
        // accepted does.
        QTimer::singleShot(0, this, [this, item] { forget(item, true); });
    }
}

void FakeStatusNotifierWatcher::setHostRegistered(bool registered)
{
    // A host takes its name before it registers; the watcher learns that a
    // host went when its name leaves.
    holdHostName(registered);
    // Set after the name has changed, so a client that reacts to the name change can already see
    // the new state.
    m_hostRegistered = registered;
    if (registered)
        emit m_adaptor->StatusNotifierHostRegistered();
    else
        emit m_adaptor->StatusNotifierHostUnregistered();
}

void FakeStatusNotifierWatcher::forgetItems(bool announce)
{
    // A copy, because forget removes entries from m_items while the loop runs.
    const QStringList items = m_items;
    for (const QString& item : items)
        forget(item, announce);
    if (!announce) {
        // With no per-item signals, clients learn of the change from a standard PropertiesChanged
        // signal carrying the list, which is empty by now.
        QDBusMessage changed = QDBusMessage::createSignal(
            WatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("PropertiesChanged"));
        // The arguments follow the properties interface's signal: the interface name, a map of
        // changed values, and a list of invalidated properties, here empty.
        changed << Watcher
                << QVariantMap{{QStringLiteral("RegisteredStatusNotifierItems"), m_items}}
                << QStringList();
        m_connection.send(changed);
    }
}

void FakeStatusNotifierWatcher::forget(const QString& item, bool announce)
{
    // Forgetting an item that is not listed, for example one the test already forgot, emits
    // nothing.
    if (!m_items.removeOne(item))
        return;
    if (announce)
        emit m_adaptor->StatusNotifierItemUnregistered(item);
}

#include "FakeStatusNotifierWatcher.moc"
