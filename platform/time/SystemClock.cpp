#include "SystemClock.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdint>
#include <ctime>

#ifdef Q_OS_LINUX
#include <sys/timerfd.h>
#include <unistd.h>
#endif

SystemClock::SystemClock(QObject* parent)
    : Clock(parent)
{
#ifdef Q_OS_LINUX
    m_timerFd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_timerFd >= 0) {
        armTimerFd();
        m_notifier = new QSocketNotifier(qintptr(m_timerFd), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &SystemClock::onTimerFdReadable);
        return;
    }
#endif
    m_fallback = new QTimer(this);
    m_fallback->setSingleShot(true);
    m_fallback->setTimerType(Qt::PreciseTimer);
    connect(m_fallback, &QTimer::timeout, this, [this] {
        armFallbackTimer();
        emit tick();
    });
    armFallbackTimer();
}

SystemClock::~SystemClock()
{
#ifdef Q_OS_LINUX
    if (m_timerFd >= 0)
        ::close(m_timerFd);
#endif
}

QDateTime SystemClock::now() const
{
    // Cut to the millisecond, not rounded: rounded up, the last half
    // millisecond of a second would read as the next second.
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return localTimeAt(qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000);
}

QDateTime SystemClock::localTimeAt(qint64 msecsSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch);
}

void SystemClock::armTimerFd()
{
#ifdef Q_OS_LINUX
    // An absolute deadline on CLOCK_REALTIME keeps the wake-ups on the wall
    // clock's second boundaries; CANCEL_ON_SET turns a clock step into an
    // ECANCELED read so we can show the new time at once and re-align.
    timespec nowSpec{};
    ::clock_gettime(CLOCK_REALTIME, &nowSpec);
    itimerspec deadline{};
    deadline.it_value.tv_sec = nowSpec.tv_sec + 1;
    deadline.it_value.tv_nsec = 0;
    deadline.it_interval.tv_sec = 1;
    deadline.it_interval.tv_nsec = 0;
    ::timerfd_settime(m_timerFd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &deadline, nullptr);
#endif
}

void SystemClock::onTimerFdReadable()
{
#ifdef Q_OS_LINUX
    std::uint64_t expirations = 0;
    const auto n = ::read(m_timerFd, &expirations, sizeof expirations);
    if (n < 0) {
        if (errno != ECANCELED)
            return; // spurious wake-up (EAGAIN): nothing is due
        armTimerFd();
    }
    emit tick();
#endif
}

void SystemClock::armFallbackTimer()
{
    // Round the rest of the second up: rounding down would wake a moment
    // before the boundary and spin through zero-length waits.
    const qint64 ms = QDateTime::currentMSecsSinceEpoch() % 1000;
    m_fallback->start(int(1000 - ms));
}
