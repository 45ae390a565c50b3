/*
 * Paints a group box from the skin: the body colour everywhere, a gradient caption strip inside
 * the one-pixel outline with a line beneath it, then the outline, and the title centred in the
 * strip. Without a skin, QGroupBox paints itself.
 */
#include "TbsSkinGroupBox.h"

#include "SkinPaint.h"
#include "TbsSkinData.h"

#include <QPainter>

TbsSkinGroupBox::TbsSkinGroupBox(QWidget* parent)
    : QGroupBox(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void TbsSkinGroupBox::skinChanged()
{
    // Opaque: it paints all of itself, over whatever lies beneath.
    setAttribute(Qt::WA_OpaquePaintEvent, skinData() != nullptr);
    update();
}

void TbsSkinGroupBox::paintEvent(QPaintEvent* event)
{
    const TbsSkinData* skin = skinData();
    if (!skin) {
        QGroupBox::paintEvent(event);
        return;
    }
    const TbsSkinData::GroupBox& look = skin->groupBox;
    QPainter painter(this);
    painter.fillRect(rect(), look.body);
    // For example, width 200 and captionHeight 20 give a 198×20 strip from (1,1), with its line on
    // row 21.
    const QRect strip(1, 1, width() - 2, look.captionHeight);
    SkinPaint::fillGradient(painter, strip, look.caption);
    painter.fillRect(strip.left(), strip.bottom() + 1, strip.width(), 1, look.captionLine);
    SkinPaint::drawOutline(painter, rect(), look.border);
    painter.setPen(look.text);
    painter.drawText(strip, Qt::AlignCenter | Qt::TextSingleLine, title());
}
