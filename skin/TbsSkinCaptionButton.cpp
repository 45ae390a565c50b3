#include "TbsSkinCaptionButton.h"

#include "SkinPaint.h"
#include "TbsSkinData.h"

#include <QMouseEvent>
#include <QPainter>

TbsSkinCaptionButton::TbsSkinCaptionButton(Kind kind, QWidget* parent)
    : QAbstractButton(parent)
    , m_kind(kind)
{
    // Like a window manager's buttons, these are worked with the mouse; the
    // keyboard has the system menu's access keys and the window manager's.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    updateName();
}

void TbsSkinCaptionButton::setRestoreFaces(bool restore)
{
    if (m_restore == restore)
        return;
    m_restore = restore;
    updateName();
    update();
}

void TbsSkinCaptionButton::updateName()
{
    switch (m_kind) {
    case Kind::Close:
        setAccessibleName(QStringLiteral("關閉"));
        break;
    case Kind::Minimize:
        setAccessibleName(QStringLiteral("最小化"));
        break;
    case Kind::RollUp:
        setAccessibleName(m_restore ? QStringLiteral("恢復") : QStringLiteral("卷起"));
        break;
    case Kind::SystemMenu:
        setAccessibleName(QStringLiteral("系統選單"));
        break;
    }
}

QSize TbsSkinCaptionButton::skinSize() const
{
    const TbsSkinData* skin = skinData();
    if (!skin)
        return size();
    switch (m_kind) {
    case Kind::Close:
        return skin->captionButtons.close;
    case Kind::Minimize:
        return skin->captionButtons.minimize;
    case Kind::RollUp:
        return skin->captionButtons.rollUp;
    case Kind::SystemMenu:
        return skin->captionButtons.sysMenu;
    }
    return size();
}

void TbsSkinCaptionButton::skinChanged()
{
    resize(skinSize());
    update();
}

bool TbsSkinCaptionButton::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        update();
    return QAbstractButton::event(event);
}

void TbsSkinCaptionButton::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Only the system-menu button has a double-click of its own; on the
    // others the second click is a click like the first.
    if (m_kind != Kind::SystemMenu) {
        QAbstractButton::mouseDoubleClickEvent(event);
        return;
    }
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
    event->accept();
}

void TbsSkinCaptionButton::paintEvent(QPaintEvent*)
{
    const TbsSkinData* skin = skinData();
    if (!skin)
        return;
    const SkinFaces& faces =
        m_kind == Kind::Close ? skin->captionButtons.red : skin->captionButtons.blue;
    const SkinFace& face = isDown()                      ? faces.pressed
                           : underMouse()                ? faces.hover
                           : !window()->isActiveWindow() ? faces.other
                                                         : faces.normal;
    QPainter painter(this);
    SkinPaint::drawFace(painter, rect(), face, skin->captionButtons.radius);
    drawGlyph(painter, face.text);
}

void TbsSkinCaptionButton::drawGlyph(QPainter& painter, const QColor& color) const
{
    // Pixel shapes around the face's centre, so they stay sharp.
    const int cx = width() / 2;
    const int cy = height() / 2;
    switch (m_kind) {
    case Kind::Close:
        // A cross of two strokes, two pixels wide, seven rows high.
        for (int i = 0; i < 7; ++i) {
            painter.fillRect(cx - 4 + i, cy - 4 + i, 2, 1, color);
            painter.fillRect(cx + 2 - i, cy - 4 + i, 2, 1, color);
        }
        break;
    case Kind::Minimize:
        painter.fillRect(cx - 4, cy + 2, 8, 2, color);
        break;
    case Kind::RollUp:
        // A triangle pointing up, or down while rolled up.
        for (int row = 0; row < 4; ++row) {
            const int y = m_restore ? cy - 2 + row : cy + 1 - row;
            painter.fillRect(cx - 3 + row, y, 7 - 2 * row, 1, color);
        }
        break;
    case Kind::SystemMenu: {
        // A small window with a thick title bar.
        const QRect glyph(cx - 4, cy - 4, 9, 8);
        SkinPaint::drawOutline(painter, glyph, color);
        painter.fillRect(glyph.left(), glyph.top() + 1, glyph.width(), 1, color);
        break;
    }
    }
}
