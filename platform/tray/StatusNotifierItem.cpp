/*
 * Exports the program's icon, title, tip and menu on the session bus under a name of its own, and
 * keeps announcing that name to the watcher. registerItem() puts both objects and the name on the
 * bus, listens to the watcher's signals and sends the first announcement. Each answer either
 * counts as an acceptance or hands a retry to the backoff timer. Watcher signals lead to
 * readWatcher(), which asks for two watcher properties at once. When both answers are in, it
 * decides whether the item is listed and a host is there; together with the acceptance, that makes
 * isShown(). Numbered announcements and acceptances keep stale answers from counting.
 */
#include "StatusNotifierItem.h"

#include "DBusMenu.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QImage>
#include <QtEndian>

#include <algorithm>
#include <memory>
#include <optional>

// Written as one structure in the order width, height, pixels, which gives the (iiay) signature;
// operator>> below reads the same order back.
QDBusArgument& operator<<(QDBusArgument& argument, const SniImage& image)
{
    argument.beginStructure();
    argument << image.width << image.height << image.pixels;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniImage& image)
{
    argument.beginStructure();
    argument >> image.width >> image.height >> image.pixels;
    argument.endStructure();
    return argument;
}

// Fields go out in the order (sa(iiay)ss) needs: icon name, images, title, text, with the images
// written by the SniImage operator above.
QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& tip)
{
    argument.beginStructure();
    argument << tip.iconName << tip.images << tip.title << tip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& tip)
{
    argument.beginStructure();
    argument >> tip.iconName >> tip.images >> tip.title >> tip.text;
    argument.endStructure();
    return argument;
}

// The org.kde.StatusNotifierItem interface of the item's object. Hosts only
// read it and call its methods; everything it answers comes from the item.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ emptyText)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QString IconName READ emptyText)
    Q_PROPERTY(SniImages IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ emptyText)
    Q_PROPERTY(SniImages OverlayIconPixmap READ noImages)
    Q_PROPERTY(QString AttentionIconName READ emptyText)
    Q_PROPERTY(SniImages AttentionIconPixmap READ noImages)
    Q_PROPERTY(QString AttentionMovieName READ emptyText)
    Q_PROPERTY(SniToolTip ToolTip READ toolTip)

public:
    explicit StatusNotifierItemAdaptor(StatusNotifierItem* item)
        : QDBusAbstractAdaptor(item)
        , m_item(item)
    {
    }

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    // Unique to the program and the same in every session.
    QString id() const { return m_item->title(); }
    QString title() const { return m_item->title(); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    // Serves every name property the item leaves empty: the icon theme path and the icon, overlay,
    // attention and movie names.
    QString emptyText() const { return {}; }
    QDBusObjectPath menu() const
    {
        // This is the same path registerItem() exports the menu object at.
        return QDBusObjectPath(QLatin1String(StatusNotifierItem::MenuPath));
    }
    // A left click activates; the menu is for the right button.
    bool itemIsMenu() const { return false; }
    SniImages iconPixmap() const { return m_item->images(); }
    SniImages noImages() const { return {}; }
    // Only the tip's title is filled, with the item's tool tip text; its icon name, images and
    // text stay empty.
    SniToolTip toolTip() const { return {QString(), {}, m_item->toolTip(), QString()}; }

public slots:
    // Host calls are passed on as the item's own signals, with the two coordinates made into a
    // screen point.
    void Activate(int x, int y) { emit m_item->activated(QPoint(x, y)); }
    void SecondaryActivate(int x, int y) { emit m_item->secondaryActivated(QPoint(x, y)); }
    void ContextMenu(int x, int y) { emit m_item->contextMenuRequested(QPoint(x, y)); }
    // Scrolling is accepted and does nothing.
    void Scroll(int delta, const QString& orientation)
    {
        Q_UNUSED(delta);
        Q_UNUSED(orientation);
    }

signals:
    void NewTitle();
    void NewIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    StatusNotifierItem* m_item;
};

namespace {
// Counts the items made in this process, so each one gets a different service name.
int instances = 0;

void registerTypes()
{
    // The static's initialiser runs once, however many items are made, so the types are registered
    // before any property holding them is read.
    static const bool registered = [] {
        qDBusRegisterMetaType<SniImage>();
        qDBusRegisterMetaType<SniImages>();
        qDBusRegisterMetaType<SniToolTip>();
        return true;
    }();
    Q_UNUSED(registered);
}
} // namespace

StatusNotifierItem::StatusNotifierItem(QMenu* menu, QObject* parent,
                                       const RegistrationBackoff& backoff)
    : QObject(parent)
    , m_menuObject(new DBusMenuObject(this))
    // KDE's naming: unique to the process and to the item within it.
    , m_serviceName(QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                        .arg(QCoreApplication::applicationPid())
                        .arg(++instances))
    , m_backoff(backoff)
{
    registerTypes();
    // The adaptor is the item's child, so exporting the item with ExportAdaptors puts this
    // interface on the bus.
    m_adaptor = new StatusNotifierItemAdaptor(this);
    m_menu = new DBusMenu(menu, m_menuObject);
    // Single-shot: each failure starts it with the delay the backoff gives, and each timeout sends
    // exactly one announcement.
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &StatusNotifierItem::sendAnnouncement);
}

StatusNotifierItem::~StatusNotifierItem()
{
    // An item that was never registered has nothing on the bus to take down; otherwise the objects
    // go first, then the name.
    if (!m_registered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QLatin1String(MenuPath));
    bus.unregisterObject(QLatin1String(ItemPath));
    bus.unregisterService(m_serviceName);
}

bool StatusNotifierItem::registerItem()
{
    // A second call changes nothing and still reports success.
    if (m_registered)
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    if (!bus.registerObject(QLatin1String(ItemPath), this, QDBusConnection::ExportAdaptors))
        return false;
    // If the menu object or the name fails, both objects are taken down again, so a later call
    // starts from nothing.
    if (!bus.registerObject(QLatin1String(MenuPath), m_menuObject, QDBusConnection::ExportAdaptors)
        || !bus.registerService(m_serviceName)) {
        bus.unregisterObject(QLatin1String(MenuPath));
        bus.unregisterObject(QLatin1String(ItemPath));
        return false;
    }
    // Set before announcing, because sendAnnouncement() and readWatcher() do nothing until it is
    // true.
    m_registered = true;
    // What the watcher says of its items and hosts, whichever process holds
    // its name.
    const QString watcher = QLatin1String(WatcherService);
    const QString path = QLatin1String(WatcherPath);
    for (const char* name : {"StatusNotifierItemRegistered", "StatusNotifierItemUnregistered",
                             "StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
        bus.connect(watcher, path, watcher, QLatin1String(name), this,
                    SLOT(onWatcherSignal(QDBusMessage)));
    }
    // This is heard for any properties interface on that path; onWatcherSignal() only reads the
    // watcher when the first argument names the watcher's interface.
    bus.connect(watcher, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("PropertiesChanged"), this, SLOT(onWatcherSignal(QDBusMessage)));
    announce();
    return true;
}

void StatusNotifierItem::announce()
{
    // A fresh start: any pending retry is dropped and the failure count forgotten, and the item
    // counts as not shown until the watcher answers again.
    m_retry.stop();
    m_backoff.reset();
    m_hostRegistered = false;
    setAccepted(false);
    sendAnnouncement();
}

void StatusNotifierItem::sendAnnouncement()
{
    if (!m_registered)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(WatcherService), QLatin1String(WatcherPath), QLatin1String(WatcherService),
        QStringLiteral("RegisterStatusNotifierItem"));
    call << m_serviceName;
    // No watcher is started for this call; with none running, the call fails and goes to the
    // backoff.
    call.setAutoStartService(false);
    // The number lets the answer below tell whether a newer announcement, such as one from
    // announce(), was sent while it was pending.
    const quint64 announcement = ++m_announcements;
    auto* pending =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, announcement](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                // A later announcement has its own answer coming.
                if (announcement != m_announcements)
                    return;
                // A watcher that has only just taken its name may not serve
                // its object yet (status-notifier-watcher answers
                // UnknownObject then): ask again a little later.
                if (finished->isError()) {
                    announceLater();
                    return;
                }
                // An acceptance starts the backoff's settling time. The watcher is read at once to
                // learn whether it lists the item and has a host.
                m_backoff.accepted();
                setAccepted(true);
                readWatcher();
            });
}

void StatusNotifierItem::announceLater()
{
    setAccepted(false);
    // With the schedule used up (for example a seventh failure in a row against six delays), no
    // retry starts, and the item waits for announce().
    if (const std::optional<int> delay = m_backoff.failed())
        m_retry.start(*delay);
}

void StatusNotifierItem::setAccepted(bool accepted)
{
    // Every acceptance gets a new number. Losing it also clears m_listed, so the item cannot count
    // as shown until a later reading finds it listed again.
    m_accepted = accepted;
    if (accepted)
        ++m_acceptance;
    else
        m_listed = false;
    updateShown();
}

void StatusNotifierItem::updateShown()
{
    // All three must hold: accepted and listed with no host reported gives false.
    const bool shown = m_accepted && m_listed && m_hostRegistered;
    if (shown == m_shown)
        return;
    m_shown = shown;
    emit shownChanged(shown);
}

bool StatusNotifierItem::namesItem(const QString& entry, const QString& serviceName,
                                   const QString& uniqueName)
{
    // Takes what comes before the first slash, so a unique name followed by "/StatusNotifierItem"
    // yields the unique name, and a bare name stays whole. An entry that starts with a slash gives
    // an empty name, which never matches.
    const QString name = entry.section(QLatin1Char('/'), 0, 0);
    return !name.isEmpty() && (name == serviceName || name == uniqueName);
}

bool StatusNotifierItem::namesItem(const QString& entry) const
{
    // The unique name is the session connection's own, the same connection registerItem()
    // registered on.
    return namesItem(entry, m_serviceName, QDBusConnection::sessionBus().baseService());
}

void StatusNotifierItem::onWatcherSignal(const QDBusMessage& message)
{
    const QString member = message.member();
    const QList<QVariant> arguments = message.arguments();
    // The first argument is an item entry, a host's name, or the interface for PropertiesChanged.
    // With no arguments it is empty, which namesItem() rejects.
    const QString item = arguments.isEmpty() ? QString() : arguments.first().toString();
    if (member == QLatin1String("StatusNotifierItemUnregistered")) {
        // Only an item the watcher had accepted counts as dropped; before that, the announcement's
        // own answer decides.
        if (m_accepted && namesItem(item))
            announceLater();
    } else if (member == QLatin1String("StatusNotifierItemRegistered")) {
        // A registration of this item may come before or after the announcement's answer, so the
        // watcher is read to update whether it lists the item.
        if (namesItem(item))
            readWatcher();
    } else if (member == QLatin1String("PropertiesChanged")) {
        if (item == QLatin1String(WatcherService))
            readWatcher();
    } else {
        // A host came or went.
        readWatcher();
    }
}

void StatusNotifierItem::readWatcher()
{
    if (!m_registered)
        return;
    // One question at a time: a watcher that signals in bursts gets asked
    // once more afterwards, not once for each signal.
    if (m_reading) {
        m_readAgain = true;
        return;
    }
    m_reading = true;
    m_readAgain = false;

    // Holds both answers; each stays unset when its call fails.
    struct Reading
    {
        std::optional<bool> hostRegistered;
        std::optional<QStringList> items;
        // Counts the answers still to come; whichever arrives second runs the rest of done.
        int pending = 2;
    };
    // Shared, so it lives as long as the two callbacks that hold it.
    const auto reading = std::make_shared<Reading>();
    // Only the watcher's list as it stood after it accepted the item can
    // tell that it dropped it.
    const quint64 acceptance = m_accepted ? m_acceptance : 0;
    const auto done = [this, reading, acceptance] {
        if (--reading->pending > 0)
            return;
        m_reading = false;
        // An unanswered host question counts as no host.
        m_hostRegistered = reading->hostRegistered.value_or(false);
        if (reading->items) {
            m_listed = std::any_of(reading->items->cbegin(), reading->items->cend(),
                                   [this](const QString& entry) { return namesItem(entry); });
            // Only a reading begun under the current acceptance may treat a missing item as a
            // drop. A reading begun while unaccepted carries 0, which never matches, because an
            // acceptance always raises m_acceptance to at least 1.
            if (!m_listed && m_accepted && acceptance == m_acceptance)
                announceLater();
        } else {
            // Without the list, the item cannot count as listed, but no loss is assumed either.
            m_listed = false;
        }
        updateShown();
        // A signal that came during the reading asks once more, now that m_reading is cleared.
        if (m_readAgain)
            readWatcher();
    };

    QDBusConnection bus = QDBusConnection::sessionBus();
    // Both questions go through the standard Properties.Get on the watcher's own interface,
    // without starting a watcher.
    const auto ask = [&](const char* property) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QLatin1String(WatcherService), QLatin1String(WatcherPath),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call << QLatin1String(WatcherService) << QLatin1String(property);
        call.setAutoStartService(false);
        // Parented to the item, and each callback below deletes its own watcher once it has
        // finished.
        return new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    };
    connect(ask("IsStatusNotifierHostRegistered"), &QDBusPendingCallWatcher::finished, this,
            [reading, done](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *finished;
                if (reply.isValid())
                    reading->hostRegistered = reply.value().variant().toBool();
                done();
            });
    connect(ask("RegisteredStatusNotifierItems"), &QDBusPendingCallWatcher::finished, this,
            [reading, done](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *finished;
                if (reply.isValid())
                    reading->items = reply.value().variant().toStringList();
                done();
            });
}

void StatusNotifierItem::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    // The adaptor's signal goes out on the bus and tells hosts to read Title again; an unchanged
    // title sends nothing.
    emit m_adaptor->NewTitle();
}

void StatusNotifierItem::setToolTip(const QString& tip)
{
    if (tip == m_toolTip)
        return;
    m_toolTip = tip;
    emit m_adaptor->NewToolTip();
}

void StatusNotifierItem::setIcon(const QIcon& icon)
{
    // No comparison with the previous icon is made, so each call sends NewIcon.
    m_images = imagesFor(icon);
    emit m_adaptor->NewIcon();
}

SniImages StatusNotifierItem::imagesFor(const QIcon& icon)
{
    // Keeps each available size up to 64 in both directions once. An icon that lists none but is
    // not null gets four common sizes, and a null icon gives no images.
    constexpr int Largest = 64;
    QList<QSize> sizes;
    for (const QSize& size : icon.availableSizes()) {
        if (size.width() <= Largest && size.height() <= Largest && !sizes.contains(size))
            sizes.append(size);
    }
    if (sizes.isEmpty() && !icon.isNull())
        sizes = {QSize(16, 16), QSize(22, 22), QSize(32, 32), QSize(48, 48)};

    SniImages images;
    for (const QSize& size : sizes) {
        // Converted so that each pixel is one 32-bit value; a size whose pixmap comes out null is
        // skipped.
        const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull())
            continue;
        SniImage out{image.width(), image.height(), QByteArray()};
        // Four bytes a pixel, so a 22×22 image gives 1936 bytes.
        out.pixels.resize(qsizetype(image.width()) * image.height() * 4);
        auto* dest = reinterpret_cast<quint32*>(out.pixels.data());
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                *dest++ = qToBigEndian(line[x]);
        }
        images.append(out);
    }
    return images;
}

#include "StatusNotifierItem.moc"
