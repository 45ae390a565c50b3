#pragma once

#include "Clock.h"

// A clock that stands still until the test moves it.
class MockClock : public Clock
{
public:
    explicit MockClock(QDateTime start = QDateTime(QDate(2026, 12, 11), QTime(8, 0, 0)))
        : m_now(std::move(start))
    {
    }

    QDateTime now() const override { return m_now; }

    // Sets the time and wakes the listeners, as the wall clock's tick does.
    void setTime(QTime time)
    {
        m_now.setTime(time);
        emit tick();
    }
    void advance(qint64 ms)
    {
        m_now = m_now.addMSecs(ms);
        emit tick();
    }

private:
    QDateTime m_now;
};

// Regional settings with a chosen time separator.
#include "RegionalSettings.h"
class FixedRegionalSettings : public RegionalSettings
{
public:
    explicit FixedRegionalSettings(QString separator = QStringLiteral(":"))
        : m_separator(std::move(separator))
    {
    }
    QString timeSeparator() const override { return m_separator; }
    void setSeparator(QString separator) { m_separator = std::move(separator); }

private:
    QString m_separator;
};
