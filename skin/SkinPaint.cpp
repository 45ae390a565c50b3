/*
 * Paints skin pieces with QPainter: vertical two-colour gradients, one-pixel outlines, and faces
 * whose body, rounded when a radius is given, is filled as an upper and a lower gradient inside a
 * one-pixel border. Empty rectangles, and faces narrower or lower than 2 pixels, paint nothing.
 */
#include "SkinPaint.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace SkinPaint {

namespace {
QBrush gradientBrush(const QRect& rect, const SkinGradient& gradient)
{
    // The stops sit on the centres of the first and last rows.
    QLinearGradient linear(0, rect.top() + 0.5, 0, rect.bottom() + 0.5);
    linear.setColorAt(0, gradient.top);
    linear.setColorAt(1, gradient.bottom);
    return linear;
}
} // namespace

void fillGradient(QPainter& painter, const QRect& rect, const SkinGradient& gradient)
{
    if (rect.isEmpty())
        return;
    painter.fillRect(rect, gradientBrush(rect, gradient));
}

void drawOutline(QPainter& painter, const QRect& rect, const QColor& color)
{
    if (rect.isEmpty())
        return;
    // Four one-pixel strips on the edge rows and columns; each corner is painted twice in the same
    // colour.
    painter.fillRect(rect.left(), rect.top(), rect.width(), 1, color);
    painter.fillRect(rect.left(), rect.bottom(), rect.width(), 1, color);
    painter.fillRect(rect.left(), rect.top(), 1, rect.height(), color);
    painter.fillRect(rect.right(), rect.top(), 1, rect.height(), color);
}

void drawFace(QPainter& painter, const QRect& rect, const SkinFace& face, int radius)
{
    if (rect.width() < 2 || rect.height() < 2)
        return;
    painter.save();
    // Antialiasing only for rounded faces, so square ones keep hard pixel edges.
    painter.setRenderHint(QPainter::Antialiasing, radius > 0);

    // The body sits inside the border, with a radius one less so its curve follows the border's.
    const QRect inner = rect.adjusted(1, 1, -1, -1);
    const int innerRadius = qMax(0, radius - 1);
    QPainterPath body;
    body.addRoundedRect(QRectF(inner), innerRadius, innerRadius);
    // An odd row goes to the lower half: inner top 1 and height 9 give split 5, an upper half of 4
    // rows and a lower of 5.
    const int split = inner.top() + inner.height() / 2;
    const QRect upper(inner.left(), inner.top(), inner.width(), split - inner.top());
    const QRect lower(inner.left(), split, inner.width(), inner.bottom() - split + 1);
    for (const auto& [half, gradient] : {std::pair{upper, face.upper}, {lower, face.lower}}) {
        QPainterPath part;
        part.addRect(QRectF(half));
        // Each half gets a gradient spanning only its own rows, clipped to the rounded body.
        painter.fillPath(body.intersected(part), gradientBrush(half, gradient));
    }

    painter.setPen(QPen(face.border, 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset centres the one-pixel pen on the outer pixel rows and columns, so it
    // covers them exactly.
    painter.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.restore();
}

} // namespace SkinPaint
