#pragma once

#include "Clock.h"

class QSocketNotifier;
class QTimer;

// The real wall clock. It wakes exactly once per whole second of the wall
// clock and sleeps in between: polling would cost CPU all day long for a
// clock that changes once a second. Each reading takes the time zone the
// system has then, so a zone chosen anew shows from the next second on.
class SystemClock : public Clock
{
    Q_OBJECT
public:
    explicit SystemClock(QObject* parent = nullptr);
    ~SystemClock() override;

    // Local time, to the millisecond that has begun.
    QDateTime now() const override;
    // The same for any moment.
    static QDateTime localTimeAt(qint64 msecsSinceEpoch);

private:
    void armTimerFd();
    void onTimerFdReadable();
    void armFallbackTimer();

    int m_timerFd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_fallback = nullptr;
};
