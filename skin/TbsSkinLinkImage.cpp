/*
 * Shows a link picture at its own size; when the screen's pixel ratio is higher than the picture's
 * and a drawing is set, it calls that drawing over the picture's device-independent area.
 */
#include "TbsSkinLinkImage.h"

#include <QPainter>

TbsSkinLinkImage::TbsSkinLinkImage(QWidget* parent)
    : LinkControl(parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TbsSkinLinkImage::setPixmap(const QPixmap& picture)
{
    QLabel::setPixmap(picture);
    adjustSize();
}

void TbsSkinLinkImage::paintEvent(QPaintEvent* event)
{
    const QPixmap picture = pixmap();
    if (!m_drawing || picture.isNull() || devicePixelRatioF() <= picture.devicePixelRatio()) {
        LinkControl::paintEvent(event);
        return;
    }
    QPainter painter(this);
    m_drawing(painter, QRect(QPoint(0, 0), picture.deviceIndependentSize().toSize()));
}
