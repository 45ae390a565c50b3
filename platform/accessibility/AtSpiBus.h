#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>

class QAccessibleInterface;
class QDBusMessage;

// Sends AT-SPI events on the accessibility bus that Qt opened, from the same
// connection, so that they name the same objects as Qt's own events do. Like
// Qt's bridge it sends an event only while some client listens for it.
class AtSpiBus : public QObject
{
    Q_OBJECT
public:
    explicit AtSpiBus(QObject* parent = nullptr);

    // An object:property-change event: `property` ("accessible-name") of
    // `iface` is now `value`. False when there is no bus to send it on.
    bool sendPropertyChange(QAccessibleInterface* iface, const QString& property,
                            const QString& value);

private slots:
    void listenersChanged();

private:
    bool ready();
    void readListeners(const QDBusMessage& reply);
    bool listenedTo(const QString& event) const;

    QDBusConnection m_connection{QString()};
    QSet<QString> m_listeners;
};
