#pragma once

#include <QDateTime>
#include <QObject>

// The one source of "now". Everything that depends on the wall clock takes a
// Clock in its constructor, so tests can drive time by hand.
class Clock : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~Clock() override;

    // Local wall-clock time.
    virtual QDateTime now() const = 0;

signals:
    // The wall clock may show a new second: emitted at each whole second and
    // at once when the clock is set. Listeners read now() themselves.
    void tick();
};
