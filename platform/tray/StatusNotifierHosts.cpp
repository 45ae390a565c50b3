#include "StatusNotifierHosts.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>

namespace {
const QString BusService = QStringLiteral("org.freedesktop.DBus");
const QString BusPath = QStringLiteral("/org/freedesktop/DBus");
} // namespace

StatusNotifierHosts::StatusNotifierHosts(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    // Qt 6.4's service watcher takes whole names only, and the bus matches a
    // prefix only at a dot: every change of a name is heard and sorted here.
    // They come when a program connects or leaves the bus, not while idle.
    m_bus.connect(BusService, BusPath, BusService, QStringLiteral("NameOwnerChanged"), this,
                  SLOT(onNameOwnerChanged(QString, QString, QString)));
    // Asked after listening, so that no change falls between the answer and
    // the first signal; the answer, which comes after every change it
    // includes, replaces what was heard before it.
    QDBusMessage call = QDBusMessage::createMethodCall(BusService, BusPath, BusService,
                                                       QStringLiteral("ListNames"));
    auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<QStringList> reply = *finished;
                QSet<QString> names;
                if (reply.isValid()) {
                    for (const QString& name : reply.value()) {
                        if (isHostName(name))
                            names.insert(name);
                    }
                } else {
                    names = m_names;
                }
                setNames(names);
            });
}

bool StatusNotifierHosts::isHostName(const QString& name)
{
    const QLatin1String prefix(NamePrefix);
    return name.size() > prefix.size() && name.startsWith(prefix);
}

void StatusNotifierHosts::onNameOwnerChanged(const QString& name, const QString& oldOwner,
                                             const QString& newOwner)
{
    Q_UNUSED(oldOwner);
    if (!isHostName(name))
        return;
    QSet<QString> names = m_names;
    if (newOwner.isEmpty())
        names.remove(name);
    else
        names.insert(name);
    setNames(names);
}

void StatusNotifierHosts::setNames(const QSet<QString>& names)
{
    if (names == m_names)
        return;
    m_names = names;
    emit changed();
}
