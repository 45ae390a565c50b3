#pragma once

#include "Clock.h"

class QSocketNotifier;
class QTimer;

// The real wall clock. It wakes exactly once per whole second of the wall
// clock and sleeps in between: polling would cost CPU all day long for a
// clock that changes once a second.
class SystemClock : public Clock
{
    Q_OBJECT
public:
    explicit SystemClock(QObject* parent = nullptr);
    ~SystemClock() override;

    QDateTime now() const override;

private:
    void armTimerFd();
    void onTimerFdReadable();
    void armFallbackTimer();

    int m_timerFd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_fallback = nullptr;
};
