#pragma once

#include "SessionBus.h"

#include <QByteArray>
#include <QMetaType>
#include <QObject>

#include <chrono>
#include <thread>

class QSocketNotifier;
struct DBusConnection;
struct DBusMessage;

// What the running program is handed with Activate: the launcher's proof
// that the user asked for it, so that the window may take the focus (see
// SessionBus::PlatformData).
struct ActivationRequest
{
    QByteArray startupId;
    QByteArray activationToken;

    bool operator==(const ActivationRequest&) const = default;
};
Q_DECLARE_METATYPE(ActivationRequest)

// One program per session, the way the desktop expects it of an application
// with a D-Bus id: the running program owns the id on the session bus and
// answers org.freedesktop.Application there; a second start, a launcher or
// `gapplication launch` calls Activate on it.
//
// The bus decides who is first: the name is asked for without queueing, so
// of two starts at the same moment one gets it and the other hands over.
// That is decided before the application object exists, so that a second
// start ends without opening the display or loading a font; libdbus is used
// directly because QtDBus wants the application object first, and libdbus
// is loaded with QtDBus anyway. The launcher has usually handed a second
// start over before this program is even loaded (BusWire); it is decided
// here again because only the name decides between two starts at once.
class SessionActivation : public QObject
{
    Q_OBJECT
public:
    enum class Start
    {
        First,      // the name is ours: run, and serve() once the event loop exists
        HandedOver, // the running program was activated: end
        Alone,      // no bus, or no answer from the name's owner: run as a program on its own
    };

    // Connects to the session bus and takes the name, or hands `request` to
    // its owner. That is a few round trips to the bus: they are made on a
    // thread of their own, so that the program can go on starting until it
    // needs to know the outcome (start()).
    SessionActivation(const char* name, const char* objectPath,
                      const SessionBus::PlatformData& request,
                      std::chrono::milliseconds answerTimeout = SessionBus::AnswerTimeout);
    ~SessionActivation() override;
    SessionActivation(const SessionActivation&) = delete;
    SessionActivation& operator=(const SessionActivation&) = delete;

    // Waits for the outcome.
    Start start() const;

    // Answers calls from now on, in the thread's event loop; calls that came
    // while the program was starting are answered at once. Only after the
    // application object exists, and only for Start::First.
    void serve();

    // Gives the name up, so that a start while this program is ending runs
    // on its own rather than waiting for an answer that will not come.
    void withdraw();

signals:
    // Activate was called: the main window is wanted back.
    void activated(const ActivationRequest& request);

private:
    void claim(const SessionBus::PlatformData& request, std::chrono::milliseconds answerTimeout);
    void settle() const;
    void dispatch();
    // Whether the call was ours to answer (answered then).
    bool handle(DBusMessage* message);

    QByteArray m_name;
    QByteArray m_path;
    DBusConnection* m_connection = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    Start m_start = Start::Alone;
    // Owns m_connection and m_start until it is joined.
    mutable std::thread m_claiming;
};
