#include "ScreenAreas.h"

#include <QGuiApplication>
#include <QScreen>

#include <limits>

namespace ScreenAreas {

qsizetype mostOverlapped(const QRect& rect, const QList<QRect>& areas)
{
    qsizetype best = -1;
    qint64 bestOverlap = 0;
    for (qsizetype i = 0; i < areas.size(); ++i) {
        const QRect overlap = rect.intersected(areas.at(i));
        const qint64 size = qint64(overlap.width()) * overlap.height();
        if (size > bestOverlap) {
            best = i;
            bestOverlap = size;
        }
    }
    return best;
}

qsizetype nearest(const QRect& rect, const QList<QRect>& areas)
{
    qsizetype best = mostOverlapped(rect, areas);
    if (best >= 0)
        return best;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (qsizetype i = 0; i < areas.size(); ++i) {
        const QPoint d = areas.at(i).center() - rect.center();
        const qint64 distance = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

QScreen* nearestScreen(const QRect& rect)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    QList<QRect> areas;
    for (const QScreen* screen : screens)
        areas.append(screen->geometry());
    const qsizetype index = nearest(rect, areas);
    return index < 0 ? nullptr : screens.at(index);
}

QRect keepInside(QRect rect, const QRect& area)
{
    // The right and bottom edges first, then the left and top.
    if (rect.right() > area.right())
        rect.moveRight(area.right());
    if (rect.bottom() > area.bottom())
        rect.moveBottom(area.bottom());
    if (rect.left() < area.left())
        rect.moveLeft(area.left());
    if (rect.top() < area.top())
        rect.moveTop(area.top());
    return rect;
}

} // namespace ScreenAreas
