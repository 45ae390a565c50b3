#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusContext>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <chrono>

// What a launcher hands the program it starts: its proof that the user asked
// for it, so that the window may take the focus. A second start passes it on
// to the running program.
struct ActivationRequest
{
    QByteArray startupId;       // "desktop-startup-id": X11 startup notification
    QByteArray activationToken; // "activation-token": Wayland's xdg-activation

    // As a launcher hands them over. Read them before the application object
    // is made: its platform plugin takes them out of the environment.
    static ActivationRequest fromEnvironment();
    // org.freedesktop.Application's platform data, both ways.
    static ActivationRequest fromPlatformData(const QVariantMap& platformData);
    QVariantMap platformData() const;

    bool operator==(const ActivationRequest&) const = default;
};
Q_DECLARE_METATYPE(ActivationRequest)

// One Velmora a session, the way a desktop expects it of an application with
// a D-Bus id: the running program owns the id on the session bus and answers
// org.freedesktop.Application there; a second start, a launcher or
// `gapplication launch` calls Activate on it.
//
// The bus decides who runs: the name is asked for without queueing, so of
// two starts at the same moment one gets it and the other hands over. Every
// call waits a bounded time; a running program that does not answer in time
// leaves this start to run on its own, and says so.
class SingleInstance : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    enum class Start
    {
        First,      // the name is ours: run, and take Activate calls
        HandedOver, // the running program took the request: end
        Alone,      // no bus, or a running program that did not answer: run on its own
    };

    // How long a start waits for the bus, and for the running program.
    static constexpr std::chrono::milliseconds AnswerTimeout{2000};

    SingleInstance(const QDBusConnection& bus, const QString& name, const QString& objectPath,
                   std::chrono::milliseconds answerTimeout = AnswerTimeout,
                   QObject* parent = nullptr);
    // Gives the name up.
    ~SingleInstance() override;

    // Takes the name, or hands the request to its owner. Calls to the name
    // that come before the event loop runs are answered once it runs.
    Start start(const ActivationRequest& request);

    enum class HandOver
    {
        Taken,
        NoOwner,     // none runs, or the one that ran ended without answering
        NotAnswered, // said why on standard error
    };
    // Hands the request to the program that owns the name, if one does, on
    // any connection to the bus: a start asks this before it opens the
    // display, so that a second start costs no more than the bus's round
    // trips.
    static HandOver handOver(const QDBusConnection& bus, const QString& name,
                             const QString& objectPath, const ActivationRequest& request,
                             std::chrono::milliseconds answerTimeout = AnswerTimeout);

signals:
    // Activate was called: the main window is wanted back.
    void activated(const ActivationRequest& request);

public slots:
    Q_SCRIPTABLE void Activate(const QVariantMap& platformData);
    Q_SCRIPTABLE void Open(const QStringList& uris, const QVariantMap& platformData);
    Q_SCRIPTABLE void ActivateAction(const QString& actionName, const QVariantList& parameter,
                                     const QVariantMap& platformData);

private:
    QDBusConnection m_bus;
    QString m_name;
    QString m_path;
    std::chrono::milliseconds m_timeout;
    bool m_registered = false;
    bool m_owner = false;
};
