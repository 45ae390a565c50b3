/*
 * Paints a push button from the skin's faces once a skin is set, and uses QPushButton's own
 * painting until then. skinChanged sets the skin's height and turns hover tracking on or off.
 */
#include "TbsSkinButton.h"

#include "SkinPaint.h"
#include "TbsSkinData.h"

#include <QPainter>

TbsSkinButton::TbsSkinButton(QWidget* parent)
    : QPushButton(parent)
{
    // The button does not become a dialog's default button when it takes focus.
    setAutoDefault(false);
    setFocusPolicy(Qt::StrongFocus);
}

void TbsSkinButton::skinChanged()
{
    const TbsSkinData* skin = skinData();
    // The face follows the pointer: a repaint as it enters and leaves.
    setAttribute(Qt::WA_Hover, skin != nullptr);
    if (skin)
        resize(width(), skin->button.height);
    update();
}

void TbsSkinButton::paintEvent(QPaintEvent* event)
{
    const TbsSkinData* skin = skinData();
    if (!skin) {
        QPushButton::paintEvent(event);
        return;
    }
    const SkinFaces& faces = skin->button.faces;
    // A disabled button shows its other face whatever the pointer or the press does.
    const SkinFace& face = !isEnabled()   ? faces.other
                           : isDown()     ? faces.pressed
                           : underMouse() ? faces.hover
                                          : faces.normal;
    QPainter painter(this);
    SkinPaint::drawFace(painter, rect(), face, skin->button.radius);
    painter.setPen(face.text);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, text());
    if (hasFocus()) {
        // The keyboard's place: a dotted line inside the border.
        painter.setPen(QPen(face.text, 1, Qt::DotLine));
        // The half-pixel offsets place the 1-pixel dotted line on whole pixels inside the border.
        painter.drawRect(QRectF(rect()).adjusted(2.5, 2.5, -3.5, -3.5));
    }
}
