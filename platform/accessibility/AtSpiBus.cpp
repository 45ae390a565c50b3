/*
 * Sends AT-SPI PropertyChange signals over the connection that Qt's bridge opened to the
 * accessibility bus, looked up by name the first time an event is sent. ready() takes that
 * connection, subscribes to the registry's listener-change signals and fetches the registered
 * events once, waiting for the answer. After that, listenersChanged() refetches them without
 * blocking, and readListeners() replaces the set with each answer. sendPropertyChange() checks the
 * set through listenedTo() and drops events that no one listens for, while still reporting them as
 * handled.
 */
#include "AtSpiBus.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace {

// An object on the accessibility bus, as AT-SPI events name one.
struct ObjectReference
{
    QString service;
    QDBusObjectPath path;
};

// Written as a D-Bus structure of a string and an object path, the form AT-SPI events use for an
// object reference.
QDBusArgument& operator<<(QDBusArgument& argument, const ObjectReference& reference)
{
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ObjectReference& reference)
{
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

const QString RegistryService = QStringLiteral("org.a11y.atspi.Registry");
const QString RegistryPath = QStringLiteral("/org/a11y/atspi/registry");
const QString RootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
const QString ObjectPathPrefix = QStringLiteral("/org/a11y/atspi/accessible/");

QDBusMessage registeredEventsCall()
{
    return QDBusMessage::createMethodCall(RegistryService, RegistryPath, RegistryService,
                                          QStringLiteral("GetRegisteredEvents"));
}

// "Object:PropertyChange:AccessibleName" and "object:property-change:
// accessible-name" name the same events; an empty or missing part stands for
// all the events below it.
QStringList eventNameParts(const QString& name)
{
    // Lowercasing and removing hyphens make both spellings compare equal:
    // "Object:PropertyChange:AccessibleName" becomes the parts object, propertychange and
    // accessiblename.
    QString plain = name.toLower();
    plain.remove(u'-');
    return plain.split(u':');
}

} // namespace

Q_DECLARE_METATYPE(ObjectReference)

AtSpiBus::AtSpiBus(QObject* parent)
    : QObject(parent)
{
    // Registering the type lets an ObjectReference travel in a QVariant as a D-Bus structure
    // argument; it is done before any event can be sent.
    qDBusRegisterMetaType<ObjectReference>();
}

bool AtSpiBus::sendPropertyChange(QAccessibleInterface* iface, const QString& property,
                                  const QString& value)
{
    if (!ready())
        return false;
    // With no listener, nothing is sent, but true tells Accessibility::handle that the event is
    // dealt with, so Qt's own event is not forwarded either.
    if (!listenedTo(QStringLiteral("object:property-change:") + property))
        return true;
    // The path is built from the interface's unique id under the AT-SPI accessible prefix.
    const QString path = ObjectPathPrefix + QString::number(QAccessible::uniqueId(iface));
    QDBusMessage signal = QDBusMessage::createSignal(
        path, QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("PropertyChange"));
    // The arguments are the detail string, two integers left at 0, the new text wrapped as a
    // variant, and a reference to the root object on this connection.
    signal.setArguments({property, 0, 0, QVariant::fromValue(QDBusVariant(value)),
                         QVariant::fromValue(ObjectReference{m_connection.baseService(),
                                                             QDBusObjectPath(RootPath)})});
    m_connection.send(signal);
    return true;
}

bool AtSpiBus::ready()
{
    if (m_connection.isConnected())
        return true;
    // Qt's bridge names its connection to the accessibility bus "a11y" and
    // makes it once the bus's address is known; until then it sends nothing
    // either.
    m_connection = QDBusConnection(QStringLiteral("a11y"));
    // If Qt has not made its connection yet, the next event tries again.
    if (!m_connection.isConnected())
        return false;
    // QtDBus connects a bus signal to a slot by the slot's name only.
    for (const QString& change :
         {QStringLiteral("EventListenerRegistered"), QStringLiteral("EventListenerDeregistered")})
        m_connection.connect(RegistryService, RegistryPath, RegistryService, change, this,
                             SLOT(listenersChanged()));
    // The first event waits for the answer, as Qt's first event does.
    readListeners(m_connection.call(registeredEventsCall()));
    return true;
}

void AtSpiBus::listenersChanged()
{
    // The refetch is asynchronous, so a registry change does not block the event loop; the watcher
    // is deleted once its answer has been read.
    auto* call = new QDBusPendingCallWatcher(m_connection.asyncCall(registeredEventsCall()), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        readListeners(done->reply());
        done->deleteLater();
    });
}

void AtSpiBus::readListeners(const QDBusMessage& reply)
{
    // An error or an empty reply keeps the previous set.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return;
    // Each answer replaces the whole set, so listeners that have left are dropped.
    m_listeners.clear();
    const auto array = reply.arguments().constFirst().value<QDBusArgument>();
    array.beginArray();
    while (!array.atEnd()) {
        QString bus;
        QString event;
        array.beginStructure();
        // Each entry pairs a bus name with an event name; only the event name is kept.
        array >> bus >> event;
        array.endStructure();
        m_listeners.insert(event);
    }
    array.endArray();
}

bool AtSpiBus::listenedTo(const QString& event) const
{
    const QStringList wanted = eventNameParts(event);
    for (const QString& listener : m_listeners) {
        const QStringList parts = eventNameParts(listener);
        bool matches = true;
        // Parts are compared up to the shorter list, and an empty part matches anything: "object:"
        // and "object:property-change" both cover every property change.
        for (qsizetype i = 0; i < parts.size() && i < wanted.size() && matches; ++i)
            matches = parts.at(i).isEmpty() || parts.at(i) == wanted.at(i);
        if (matches)
            return true;
    }
    return false;
}
