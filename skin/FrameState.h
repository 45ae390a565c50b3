#pragma once

#include "ScreenAreas.h"

#include <QList>
#include <QRect>
#include <QSize>

// The rolled-up and maximised states of the skinned frame. Each change
// records what it needs to be undone, so the two combine in any order and
// "restore" undoes the more recent. Every result stays on a monitor that
// exists: a window whose caption would stand on none is moved into the work
// area of the nearest.
class FrameState
{
public:
    using Screen = ScreenAreas::Monitor;

    // What the system menu offers, in its order.
    enum class Command
    {
        Minimize,
        Maximize,
        Restore,
        RollUp,
        Separator,
        Close,
    };

    // smallest: the least size of the frame; a rolled-up window is its height.
    // captionHeight: the rows at the top that must stay on a monitor.
    FrameState(QSize smallest, int captionHeight);

    bool isRolledUp() const;
    bool isMaximized() const;

    // Each takes the window's outer geometry now and returns its new one.
    QRect rollUp(const QRect& current, const QList<Screen>& screens);
    QRect maximize(const QRect& current, const QList<Screen>& screens);
    QRect restore(const QRect& current, const QList<Screen>& screens);
    QRect toggleRollUp(const QRect& current, const QList<Screen>& screens);

    // Where the window goes once monitors came, went or changed size: a
    // maximised window fills the work area of the monitor nearest to it
    // again, and any other that no longer lies wholly on the monitors is
    // brought inside the work area of the nearest one; the rest stay.
    QRect monitorsChanged(const QRect& current, const QList<Screen>& screens);

    QList<Command> systemMenu() const;

private:
    enum class Change
    {
        RolledUp,
        Maximized,
    };
    struct Record
    {
        Change change;
        QRect before;
    };

    QRect onAScreen(const QRect& rect, const QList<Screen>& screens) const;
    QRect maximizedArea(const QRect& current, const QList<Screen>& screens) const;

    QSize m_smallest;
    int m_captionHeight;
    QList<Record> m_undo;
};
