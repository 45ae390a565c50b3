/*
 * Hands out the wait before each new announcement from the schedule, counting failures in a row
 * until the delays run out; reset() forgets all of it.
 */
#include "RegistrationBackoff.h"

#include <QElapsedTimer>

RegistrationBackoff::RegistrationBackoff()
    : RegistrationBackoff(Schedule(), [] {
        QElapsedTimer now;
        now.start();
        return now.msecsSinceReference();
    })
{
}

RegistrationBackoff::RegistrationBackoff(Schedule schedule, Clock clock)
    : m_schedule(std::move(schedule))
    , m_clock(std::move(clock))
{
}

void RegistrationBackoff::accepted()
{
    m_acceptedAt = m_clock();
}

std::optional<int> RegistrationBackoff::failed()
{
    // If the item was accepted at 1000 and lost at 31000, then 30000 ≥ settledMs, so the count
    // restarts and 250 comes back.
    if (m_acceptedAt && m_clock() - *m_acceptedAt >= m_schedule.settledMs)
        m_attempts = 0;
    m_acceptedAt.reset();
    if (m_attempts >= m_schedule.delaysMs.size())
        return std::nullopt;
    return m_schedule.delaysMs.at(m_attempts++);
}

void RegistrationBackoff::reset()
{
    m_attempts = 0;
    m_acceptedAt.reset();
}
