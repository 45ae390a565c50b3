#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>

// The StatusNotifierItem hosts on a bus, known by the names they hold there
// (org.kde.StatusNotifierHost-*, as KDE Plasma, Xfce's panel, waybar and
// gtk-sni-tray name theirs). A host's name goes when the host does, crash
// included, which is more than a watcher's word can be relied on for: KDE's
// watcher (in kded5) goes on answering that a host is registered after
// plasmashell has ended.
//
// Some watchers draw the items themselves and no host holds a name (GNOME's
// AppIndicator extension): there, no name on the bus proves nothing, and
// only a host name that was there and went away tells that a host ended.
class StatusNotifierHosts : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* NamePrefix = "org.kde.StatusNotifierHost-";

    explicit StatusNotifierHosts(const QDBusConnection& bus, QObject* parent = nullptr);

    static bool isHostName(const QString& name);

    // The host names on the bus now.
    QSet<QString> names() const { return m_names; }
    bool any() const { return !m_names.isEmpty(); }

signals:
    // A host name came or went.
    void changed();

private slots:
    // Called by the bus, which connects slots by name only.
    void onNameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    void setNames(const QSet<QString>& names);

    QDBusConnection m_bus;
    QSet<QString> m_names;
};
