#include "Banner.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

void paintBanner(QPainter& painter, const QRect& rect)
{
    // The picture's first and last rows.
    QLinearGradient sky(0, rect.top(), 0, rect.bottom() + 1);
    sky.setColorAt(0, QColor(0x3B, 0x6E, 0xA5));
    sky.setColorAt(1, QColor(0xA7, 0xD9, 0xF4));
    painter.fillRect(rect, sky);

    // The picture's lettering: a bold sans face, its capitals 20 pixels
    // high, the word centred, its baseline 20 pixels below the top edge of
    // the capitals, which stand 17 pixels from the picture's top.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(25);
    // Smooth, as in the picture, whatever the surrounding controls write with.
    font.setStyleStrategy(QFont::PreferAntialias);
    const QString name = QStringLiteral("Velmora");
    const QFontMetricsF metrics(font);
    const qreal baseline = rect.top() + 37;
    const qreal left = rect.left() + (rect.width() - metrics.horizontalAdvance(name)) / 2;
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(left, baseline), name);
    painter.restore();
}
