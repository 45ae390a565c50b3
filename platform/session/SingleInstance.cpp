#include "SingleInstance.h"

#include <QDBusError>
#include <QDBusMessage>

#include <cstdio>

namespace {

const QString Bus = QStringLiteral("org.freedesktop.DBus");
const QString BusPath = QStringLiteral("/org/freedesktop/DBus");
const QString Interface = QStringLiteral("org.freedesktop.Application");
const QString StartupIdKey = QStringLiteral("desktop-startup-id");
const QString ActivationTokenKey = QStringLiteral("activation-token");

// Both are short words made by a launcher; a longer one is no launcher's and
// is not acted on (a startup id becomes X messages of 20 bytes each).
constexpr qsizetype LongestPlatformValue = 1024;

// RequestName's flag and answers.
constexpr uint DoNotQueue = 4;
constexpr uint PrimaryOwner = 1;
constexpr uint AlreadyOwner = 4;

void say(const QString& line)
{
    std::fprintf(stderr, "velmora: %s\n", line.toLocal8Bit().constData());
}

// The unique name of the name's owner; empty when none.
QString nameOwner(const QDBusConnection& bus, const QString& name,
                  std::chrono::milliseconds timeout)
{
    const QDBusMessage answer = bus.call(
        QDBusMessage::createMethodCall(Bus, BusPath, Bus, QStringLiteral("GetNameOwner")) << name,
        QDBus::Block, int(timeout.count()));
    return answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty()
               ? answer.arguments().constFirst().toString()
               : QString();
}

} // namespace

ActivationRequest ActivationRequest::fromEnvironment()
{
    return {qgetenv("DESKTOP_STARTUP_ID"), qgetenv("XDG_ACTIVATION_TOKEN")};
}

ActivationRequest ActivationRequest::fromPlatformData(const QVariantMap& platformData)
{
    const auto text = [&platformData](const QString& key) {
        const QVariant value = platformData.value(key);
        if (value.typeId() != QMetaType::QString)
            return QByteArray();
        const QString string = value.toString();
        return string.size() > LongestPlatformValue ? QByteArray() : string.toUtf8();
    };
    return {text(StartupIdKey), text(ActivationTokenKey)};
}

QVariantMap ActivationRequest::platformData() const
{
    // D-Bus strings are UTF-8; a value that is not is left out rather than
    // sent changed.
    QVariantMap data;
    const auto add = [&data](const QString& key, const QByteArray& value) {
        const QString text = QString::fromUtf8(value);
        if (!value.isEmpty() && text.toUtf8() == value && !value.contains('\0'))
            data.insert(key, text);
    };
    add(StartupIdKey, startupId);
    add(ActivationTokenKey, activationToken);
    return data;
}

SingleInstance::SingleInstance(const QDBusConnection& bus, const QString& name,
                               const QString& objectPath, std::chrono::milliseconds answerTimeout,
                               QObject* parent)
    : QObject(parent)
    , m_bus(bus)
    , m_name(name)
    , m_path(objectPath)
    , m_timeout(answerTimeout)
{
}

SingleInstance::~SingleInstance()
{
    if (m_owner) {
        // Without waiting for the answer: a start made while this program
        // ends then finds the name free rather than a program that will not
        // answer.
        m_bus.call(QDBusMessage::createMethodCall(Bus, BusPath, Bus, QStringLiteral("ReleaseName"))
                       << m_name,
                   QDBus::NoBlock);
    }
    if (m_registered)
        m_bus.unregisterObject(m_path);
}

SingleInstance::Start SingleInstance::start(const ActivationRequest& request)
{
    if (!m_bus.isConnected())
        return Start::Alone;
    // In place before the name is ours, so that no call finds the name
    // without the object.
    m_registered = m_bus.registerObject(m_path, this, QDBusConnection::ExportScriptableSlots);

    // An owner that ends between the request and its answer leaves the name
    // free: ask again. Bounded, for a name that changes hands all the time.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QDBusMessage answer = m_bus.call(
            QDBusMessage::createMethodCall(Bus, BusPath, Bus, QStringLiteral("RequestName"))
                << m_name << DoNotQueue,
            QDBus::Block, int(m_timeout.count()));
        if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty()) {
            say(QStringLiteral(
                    "cannot take the name %1 on the session bus (%2): running on its own")
                    .arg(m_name, answer.errorMessage()));
            return Start::Alone;
        }
        const uint reply = answer.arguments().constFirst().toUInt();
        if (reply == PrimaryOwner || reply == AlreadyOwner) {
            m_owner = true;
            return Start::First;
        }
        switch (handOver(m_bus, m_name, m_path, request, m_timeout)) {
        case HandOver::Taken:
            return Start::HandedOver;
        case HandOver::NotAnswered:
            return Start::Alone;
        case HandOver::NoOwner:
            break;
        }
    }
    say(QStringLiteral("the name %1 on the session bus is held, but no program takes the start: "
                       "running on its own")
            .arg(m_name));
    return Start::Alone;
}

SingleInstance::HandOver SingleInstance::handOver(const QDBusConnection& bus, const QString& name,
                                                  const QString& objectPath,
                                                  const ActivationRequest& request,
                                                  std::chrono::milliseconds answerTimeout)
{
    const QString owner = nameOwner(bus, name, answerTimeout);
    if (owner.isEmpty())
        return HandOver::NoOwner;
    QDBusMessage activate =
        QDBusMessage::createMethodCall(name, objectPath, Interface, QStringLiteral("Activate"));
    activate << request.platformData();
    // The bus must not start a program for the name: that program would be
    // this one again.
    activate.setAutoStartService(false);
    const QDBusMessage answer = bus.call(activate, QDBus::Block, int(answerTimeout.count()));
    if (answer.type() == QDBusMessage::ReplyMessage)
        return HandOver::Taken;
    // An owner that is ending has no object any more, or disconnects without
    // answering (the bus then says NoReply before the time is up); either way
    // the name is free, or soon will be.
    const QString error = answer.errorName();
    if (error == QDBusError::errorString(QDBusError::ServiceUnknown)
        || error == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner")
        || error == QDBusError::errorString(QDBusError::UnknownObject))
        return HandOver::NoOwner;
    if (error == QDBusError::errorString(QDBusError::NoReply)) {
        if (nameOwner(bus, name, answerTimeout) != owner)
            return HandOver::NoOwner;
        say(QStringLiteral("the running Velmora did not answer within %1 ms: running another")
                .arg(answerTimeout.count()));
    } else {
        say(QStringLiteral("the owner of %1 refused the start (%2): running another")
                .arg(name, answer.errorMessage()));
    }
    return HandOver::NotAnswered;
}

void SingleInstance::Activate(const QVariantMap& platformData)
{
    // The caller hears first: a second start ends while the window comes
    // back, rather than after the window system's round trips.
    if (calledFromDBus()) {
        setDelayedReply(true);
        connection().send(message().createReply());
    }
    emit activated(ActivationRequest::fromPlatformData(platformData));
}

void SingleInstance::Open(const QStringList& uris, const QVariantMap& platformData)
{
    Q_UNUSED(uris);
    Q_UNUSED(platformData);
    sendErrorReply(QDBusError::NotSupported, QStringLiteral("Velmora opens no files"));
}

void SingleInstance::ActivateAction(const QString& actionName, const QVariantList& parameter,
                                    const QVariantMap& platformData)
{
    Q_UNUSED(actionName);
    Q_UNUSED(parameter);
    Q_UNUSED(platformData);
    sendErrorReply(QDBusError::NotSupported, QStringLiteral("Velmora has no actions"));
}
