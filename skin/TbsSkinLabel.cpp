/*
 * Paints a one-line label box at the skin's height. paintEvent calls paintLabel, which asks the
 * virtual paintFace for the text area and draws the text clipped to it, so a subclass can change
 * the face and height through paintFace and skinHeight while keeping the text drawing.
 */
#include "TbsSkinLabel.h"

#include "SkinPaint.h"
#include "TbsSkinData.h"

#include <QPainter>

TbsSkinLabel::TbsSkinLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setFocusPolicy(Qt::NoFocus);
    setWordWrap(false);
}

void TbsSkinLabel::skinChanged()
{
    const TbsSkinData* skin = skinData();
    // Opaque: a new text repaints this box alone, not what lies beneath.
    setAttribute(Qt::WA_OpaquePaintEvent, skin != nullptr);
    if (skin)
        resize(width(), skinHeight(*skin));
    update();
}

int TbsSkinLabel::skinHeight(const TbsSkinData& skin) const
{
    return skin.label.height;
}

QRect TbsSkinLabel::paintFace(QPainter& painter, const TbsSkinData& skin)
{
    const TbsSkinData::Label& look = skin.label;
    SkinPaint::fillGradient(painter, rect().adjusted(1, 1, -1, -1), look.face);
    SkinPaint::drawOutline(painter, rect(), look.border);
    painter.setPen(look.text);
    // The text starts indent pixels from the left edge and stays inside the one-pixel outline on
    // the other three sides.
    return rect().adjusted(look.indent, 1, -1, -1);
}

void TbsSkinLabel::paintEvent(QPaintEvent* event)
{
    const TbsSkinData* skin = skinData();
    if (!skin) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    paintLabel(painter, *skin, text());
}

void TbsSkinLabel::paintLabel(QPainter& painter, const TbsSkinData& skin, const QString& text)
{
    const QRect textArea = paintFace(painter, skin);
    // The clip cuts a long text at the text area's edge instead of letting it run over the
    // outline.
    painter.setClipRect(textArea);
    painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
}
