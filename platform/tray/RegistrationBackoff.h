#pragma once

#include <QList>

#include <functional>
#include <optional>

// When an item that its host refused or dropped announces itself again.
//
// Some hosts drop an item they had accepted (GNOME's AppIndicator extension
// does so now and then after a restart), and the item then has to announce
// itself again to be seen. A faulty host may also drop it right after every
// announcement: the attempts in a row then wait longer each time and stop
// after a few, so no host can keep the program busy. Only an item that has
// stayed registered for a while starts counting afresh.
class RegistrationBackoff
{
public:
    struct Schedule
    {
        // The waits before each attempt in a row; after the last, none.
        QList<int> delaysMs{250, 500, 1000, 2000, 4000, 8000};
        // How long the item must stay registered before a loss counts as
        // the first one again.
        qint64 settledMs = 30000;
    };

    // Milliseconds from any fixed point, never going back.
    using Clock = std::function<qint64()>;

    // The schedule above, on the system's monotonic clock.
    RegistrationBackoff();
    RegistrationBackoff(Schedule schedule, Clock clock);

    // The host accepted the item.
    void accepted();
    // The host refused or dropped the item: the wait before it is announced
    // again, or nothing when it is not to be announced any more.
    std::optional<int> failed();
    // Another host came: nothing that went before counts.
    void reset();

    int attemptsInARow() const { return m_attempts; }
    const Schedule& schedule() const { return m_schedule; }

private:
    Schedule m_schedule;
    Clock m_clock;
    std::optional<qint64> m_acceptedAt;
    int m_attempts = 0;
};
