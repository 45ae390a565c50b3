/*
 * Keeps a stack of roll-up and maximise records, each with the geometry before it, and turns each
 * request into the window's new outer geometry. restore pops the newest record; isMaximized
 * searches the whole stack, while isRolledUp looks only at the top, so a roll-up followed by a
 * maximise no longer counts as rolled up. Results from rollUp and restore go through onAScreen,
 * which moves a window into the nearest monitor's work area only when its caption stands on no
 * monitor.
 */
#include "FrameState.h"

#include "ScreenAreas.h"

FrameState::FrameState(QSize smallest, int captionHeight)
    : m_smallest(smallest)
    , m_captionHeight(captionHeight)
{
}

bool FrameState::isRolledUp() const
{
    // Rolling up is undone first or not at all: a roll-up followed by a
    // maximise leaves a full-height window.
    return !m_undo.isEmpty() && m_undo.last().change == Change::RolledUp;
}

bool FrameState::isMaximized() const
{
    for (const Record& record : m_undo) {
        if (record.change == Change::Maximized)
            return true;
    }
    return false;
}

QRect FrameState::rollUp(const QRect& current, const QList<Screen>& screens)
{
    // A second roll-up records nothing and leaves the geometry as it is.
    if (isRolledUp())
        return current;
    m_undo.append({Change::RolledUp, current});
    QRect rolled = current;
    rolled.setHeight(m_smallest.height());
    return onAScreen(rolled, screens);
}

QRect FrameState::maximize(const QRect& current, const QList<Screen>& screens)
{
    // With no monitors there is no area to fill, so nothing is recorded.
    if (isMaximized() || screens.isEmpty())
        return current;
    m_undo.append({Change::Maximized, current});
    return maximizedArea(current, screens);
}

QRect FrameState::maximizedArea(const QRect& current, const QList<Screen>& screens) const
{
    const Screen* screen = ScreenAreas::nearest(current, screens);
    if (!screen)
        return current;
    QRect area = screen->workArea;
    // A primary monitor whose work area is its whole geometry is inset by one pixel on each side:
    // 1920x1080 at 0,0 becomes 1918x1078 at 1,1.
    if (screen->primary && area == screen->geometry)
        area.adjust(1, 1, -1, -1);
    area.setSize(area.size().expandedTo(m_smallest));
    // True only when a roll-up sits above the maximise record, as when monitorsChanged refills a
    // rolled-up maximised window; it keeps the rolled height.
    if (isRolledUp())
        area.setHeight(m_smallest.height());
    return area;
}

QRect FrameState::monitorsChanged(const QRect& current, const QList<Screen>& screens)
{
    if (screens.isEmpty())
        return current;
    if (isMaximized())
        return maximizedArea(current, screens);
    return ScreenAreas::keptOnMonitors(current, screens);
}

QRect FrameState::restore(const QRect& current, const QList<Screen>& screens)
{
    if (m_undo.isEmpty())
        return current;
    // Only the newest change is undone; an older one stays on the stack for the next restore.
    const Record record = m_undo.takeLast();
    QRect restored = record.before;
    // E.g. 400x300 at 10,10 rolled up to height 20 and then dragged to 50,50 comes back as 400x300
    // at 50,50.
    if (record.change == Change::RolledUp) {
        // Width and place are the window's own; only the height comes back.
        restored = current;
        restored.setHeight(record.before.height());
    }
    return onAScreen(restored, screens);
}

QRect FrameState::toggleRollUp(const QRect& current, const QList<Screen>& screens)
{
    return isRolledUp() ? restore(current, screens) : rollUp(current, screens);
}

QList<FrameState::Command> FrameState::systemMenu() const
{
    QList<Command> commands{Command::Minimize};
    // Maximize and RollUp are offered only when not already in effect; Restore whenever either
    // change is in effect.
    if (!isMaximized())
        commands.append(Command::Maximize);
    if (isMaximized() || isRolledUp())
        commands.append(Command::Restore);
    if (!isRolledUp())
        commands.append(Command::RollUp);
    commands.append({Command::Separator, Command::Close});
    return commands;
}

QRect FrameState::onAScreen(const QRect& rect, const QList<Screen>& screens) const
{
    if (screens.isEmpty())
        return rect;
    // Only the caption strip, at most m_captionHeight rows, is tested; any of it on any monitor
    // leaves the window where it is.
    const QRect caption(rect.topLeft(), QSize(rect.width(), qMin(rect.height(), m_captionHeight)));
    for (const Screen& screen : screens) {
        if (caption.intersects(screen.geometry))
            return rect;
    }
    return ScreenAreas::keepInside(rect, ScreenAreas::nearest(rect, screens)->workArea);
}
