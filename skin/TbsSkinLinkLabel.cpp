#include "TbsSkinLinkLabel.h"

#include <QPainter>

TbsSkinLinkLabel::TbsSkinLinkLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void TbsSkinLinkLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QFont plain = font();
    plain.setUnderline(false);
    painter.setFont(plain);
    painter.setPen(m_hovered ? QColor(Qt::blue) : palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text());
}

void TbsSkinLinkLabel::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    repaint();
    QLabel::enterEvent(event);
}

void TbsSkinLinkLabel::leaveEvent(QEvent* event)
{
    m_hovered = false;
    repaint();
    QLabel::leaveEvent(event);
}
