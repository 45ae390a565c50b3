#pragma once

#include "Clock.h"

#include <QString>

class QSocketNotifier;
class QTimer;
class TimeZoneWatch;

// The real wall clock. It wakes exactly once per whole second of the wall
// clock and sleeps in between: polling would cost CPU all day long for a
// clock that changes once a second.
//
// The local time zone's rules are read once and again only when another zone
// is chosen or its rules are updated (the zone file changes), which also
// counts as setting the clock: a tick follows at once.
class SystemClock : public Clock
{
    Q_OBJECT
public:
    static inline const QString LocalZoneFile = QStringLiteral("/etc/localtime");

    explicit SystemClock(QObject* parent = nullptr, const QString& zoneFile = LocalZoneFile);
    ~SystemClock() override;

    // Local time, as an offset from UTC valid at that moment.
    QDateTime now() const override;
    // The same for any moment, with the zone rules now in use.
    static QDateTime localTimeAt(qint64 msecsSinceEpoch);

signals:
    // The zone file changed and its rules were read again.
    void timeZoneChanged();

private:
    void armTimerFd();
    void onTimerFdReadable();
    void armFallbackTimer();
    void onTimeZoneChanged();

    int m_timerFd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QTimer* m_fallback = nullptr;
    TimeZoneWatch* m_zoneWatch = nullptr;
};
