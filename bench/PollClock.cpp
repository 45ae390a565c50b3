#include "PollClock.h"

#include <QCoreApplication>
#include <QMetaMethod>

PollClock::PollClock(QObject* parent)
    : Clock(parent)
{
    m_poll.setInterval(1);
    connect(&m_poll, &QTimer::timeout, this, &Clock::tick);
}

PollClock::~PollClock() = default;

QDateTime PollClock::now() const
{
    return QDateTime::currentDateTime();
}

void PollClock::connectNotify(const QMetaMethod& signal)
{
    if (signal != QMetaMethod::fromSignal(&Clock::tick) || m_poll.isActive())
        return;
    m_poll.start();
    // Stop while the event dispatcher still exists: the clock outlives the
    // application object.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &m_poll, &QTimer::stop);
}
