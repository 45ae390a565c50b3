#pragma once

#include <QObject>

// A slot's due check, driven by the clock text rather than by a free-running
// timer: while started it times out once for every new text the clock shows.
// A free-running one-second timer drifts against the clock's seconds and now
// and then steps over one; this never can.
class ClockSubscription : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Starting does not time out for the text already showing: the first
    // check comes with the next new text.
    void start() { m_active = true; }
    void stop() { m_active = false; }
    bool isActive() const { return m_active; }

    // Called by the clock whenever its text changes.
    void clockTextChanged()
    {
        if (m_active)
            emit timeout();
    }

signals:
    void timeout();

private:
    bool m_active = false;
};
