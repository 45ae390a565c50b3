/*
 * Draws a link's text without underline, blue under the pointer, and fits the box to the text:
 * sizeHint gives the text's advance width and the font's height, and setText and font changes
 * refit it.
 */
#include "TbsSkinLinkLabel.h"

#include <QEvent>
#include <QPainter>

TbsSkinLinkLabel::TbsSkinLinkLabel(QWidget* parent)
    : LinkControl(parent)
{
    setTextFormat(Qt::PlainText);
}

void TbsSkinLinkLabel::setText(const QString& text)
{
    QLabel::setText(text);
    adjustSize();
}

QFont TbsSkinLinkLabel::textFont() const
{
    // The stored font is underlined; the link never draws the line.
    QFont plain = font();
    plain.setUnderline(false);
    return plain;
}

QSize TbsSkinLinkLabel::sizeHint() const
{
    const QFontMetrics metrics(textFont());
    return {metrics.horizontalAdvance(text()), metrics.height()};
}

void TbsSkinLinkLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(textFont());
    // Away from the pointer, it uses the palette's window text colour.
    painter.setPen(m_hovered ? QColor(Qt::blue) : palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text());
}

void TbsSkinLinkLabel::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    // repaint rather than update, so the colour changes at once when the pointer crosses the edge.
    repaint();
    LinkControl::enterEvent(event);
}

void TbsSkinLinkLabel::leaveEvent(QEvent* event)
{
    m_hovered = false;
    repaint();
    LinkControl::leaveEvent(event);
}

void TbsSkinLinkLabel::changeEvent(QEvent* event)
{
    // A new font changes the text's size, so the box is refitted to it.
    if (event->type() == QEvent::FontChange)
        adjustSize();
    LinkControl::changeEvent(event);
}
