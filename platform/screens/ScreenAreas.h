#pragma once

#include <QList>
#include <QRect>

class QScreen;

// Which monitor a window belongs to, and keeping a rectangle on one.
namespace ScreenAreas {

// The index of the area that rect overlaps most; -1 when it overlaps none.
qsizetype mostOverlapped(const QRect& rect, const QList<QRect>& areas);

// The index of the area nearest to rect: the one it overlaps most, else the
// one whose centre is closest to rect's. -1 when there are no areas.
qsizetype nearest(const QRect& rect, const QList<QRect>& areas);

// The monitor nearest to rect, by the same rule; nullptr when there is none.
QScreen* nearestScreen(const QRect& rect);

// rect moved, not resized, so that it lies inside area; where it is larger
// than area, its top and left edges stay inside, so its top-left corner is seen.
QRect keepInside(QRect rect, const QRect& area);

} // namespace ScreenAreas
