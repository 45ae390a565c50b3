#pragma once

#include "Clock.h"

#include <QTimer>

// The baseline the benchmarks compare against: the clock as first designed,
// polled every millisecond, with the listener writing only when the text
// changed. It runs the very same program, so both are measured alike.
class PollClock : public Clock
{
    Q_OBJECT
public:
    explicit PollClock(QObject* parent = nullptr);
    ~PollClock() override;

    QDateTime now() const override;

protected:
    // The clock is built before the application exists, when no timer can
    // run yet; polling starts when the first listener connects.
    void connectNotify(const QMetaMethod& signal) override;

private:
    QTimer m_poll;
};
