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
#include <QImage>
#include <QtEndian>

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
    QString emptyText() const { return {}; }
    QDBusObjectPath menu() const
    {
        return QDBusObjectPath(QLatin1String(StatusNotifierItem::MenuPath));
    }
    // A left click activates; the menu is for the right button.
    bool itemIsMenu() const { return false; }
    SniImages iconPixmap() const { return m_item->images(); }
    SniImages noImages() const { return {}; }
    SniToolTip toolTip() const { return {QString(), {}, m_item->toolTip(), QString()}; }

public slots:
    void Activate(int x, int y) { emit m_item->activated(QPoint(x, y)); }
    void SecondaryActivate(int x, int y) { emit m_item->secondaryActivated(QPoint(x, y)); }
    void ContextMenu(int x, int y) { emit m_item->contextMenuRequested(QPoint(x, y)); }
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
int instances = 0;

void registerTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<SniImage>();
        qDBusRegisterMetaType<SniImages>();
        qDBusRegisterMetaType<SniToolTip>();
        return true;
    }();
    Q_UNUSED(registered);
}
} // namespace

StatusNotifierItem::StatusNotifierItem(QMenu* menu, QObject* parent)
    : QObject(parent)
    , m_menuObject(new QObject(this))
    // KDE's naming: unique to the process and to the item within it.
    , m_serviceName(QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                        .arg(QCoreApplication::applicationPid())
                        .arg(++instances))
{
    registerTypes();
    m_adaptor = new StatusNotifierItemAdaptor(this);
    m_menu = new DBusMenu(menu, m_menuObject);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &StatusNotifierItem::sendAnnouncement);
}

StatusNotifierItem::~StatusNotifierItem()
{
    if (!m_registered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QLatin1String(MenuPath));
    bus.unregisterObject(QLatin1String(ItemPath));
    bus.unregisterService(m_serviceName);
}

bool StatusNotifierItem::registerItem()
{
    if (m_registered)
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    if (!bus.registerObject(QLatin1String(ItemPath), this, QDBusConnection::ExportAdaptors))
        return false;
    if (!bus.registerObject(QLatin1String(MenuPath), m_menuObject, QDBusConnection::ExportAdaptors)
        || !bus.registerService(m_serviceName)) {
        bus.unregisterObject(QLatin1String(MenuPath));
        bus.unregisterObject(QLatin1String(ItemPath));
        return false;
    }
    m_registered = true;
    announce();
    return true;
}

void StatusNotifierItem::announce()
{
    m_retry.stop();
    m_attempts = 0;
    sendAnnouncement();
}

void StatusNotifierItem::sendAnnouncement()
{
    if (!m_registered)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(WatcherService), QStringLiteral("/StatusNotifierWatcher"),
        QLatin1String(WatcherService), QStringLiteral("RegisterStatusNotifierItem"));
    call << m_serviceName;
    call.setAutoStartService(false);
    auto* pending =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                // A watcher that has only just taken its name may not serve
                // its object yet (status-notifier-watcher answers
                // UnknownObject then): ask again a little later, a few times.
                constexpr int MaxAttempts = 6;
                constexpr int FirstDelayMs = 100;
                if (finished->isError() && ++m_attempts < MaxAttempts)
                    m_retry.start(FirstDelayMs << m_attempts);
            });
}

void StatusNotifierItem::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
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
    m_images = imagesFor(icon);
    emit m_adaptor->NewIcon();
}

SniImages StatusNotifierItem::imagesFor(const QIcon& icon)
{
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
        const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull())
            continue;
        SniImage out{image.width(), image.height(), QByteArray()};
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
