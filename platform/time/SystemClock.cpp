#include "SystemClock.h"

#include "TimeZoneWatch.h"

#include <QSocketNotifier>
#include <QTimeZone>
#include <QTimer>

#include <cerrno>
#include <cstdint>
#include <ctime>

#ifdef Q_OS_LINUX
#include <sys/timerfd.h>
#include <unistd.h>
#endif

SystemClock::SystemClock(QObject* parent, const QString& zoneFile)
    : Clock(parent)
{
#ifdef Q_OS_UNIX
    ::tzset();
    m_zoneWatch = new TimeZoneWatch(zoneFile, this);
    connect(m_zoneWatch, &TimeZoneWatch::changed, this, &SystemClock::onTimeZoneChanged);
#else
    Q_UNUSED(zoneFile);
#endif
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
#ifdef Q_OS_UNIX
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return localTimeAt(qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000);
#else
    return QDateTime::currentDateTime();
#endif
}

QDateTime SystemClock::localTimeAt(qint64 msecsSinceEpoch)
{
#ifdef Q_OS_UNIX
    // QDateTime's own conversion to local time has the C library read the
    // zone afresh at every call (a stat of the zone file at least), on the
    // path from the second's wake-up to the clock on screen. localtime_r()
    // keeps the rules it has; they are read again when the zone changes.
    const time_t seconds =
        time_t(msecsSinceEpoch >= 0 ? msecsSinceEpoch / 1000 : (msecsSinceEpoch - 999) / 1000);
    tm local{};
    if (::localtime_r(&seconds, &local)) {
        // A time at a fixed offset from UTC: Qt 6.5 made that a kind of zone
        // and later deprecated the time spec for it.
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
        const QTimeZone offset = QTimeZone::fromSecondsAheadOfUtc(int(local.tm_gmtoff));
        return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, offset);
#else
        return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::OffsetFromUTC,
                                              int(local.tm_gmtoff));
#endif
    }
#endif
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch);
}

void SystemClock::onTimeZoneChanged()
{
#ifdef Q_OS_UNIX
    ::tzset();
#endif
    emit timeZoneChanged();
    emit tick();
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
