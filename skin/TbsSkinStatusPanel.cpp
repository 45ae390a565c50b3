/*
 * A status panel fills its whole box with the bar's face, draws a two-pixel separator at its left
 * edge and its text indented from it. It can also render a given text ahead of time into an opaque
 * image sized in device pixels. When the current text equals the prepared one and the pixel ratio
 * still agrees, paintEvent only copies that image; otherwise it paints as usual. Skin, size, font,
 * layout-direction and style changes discard the image, so a picture drawn under an old look is
 * never copied.
 */
#include "TbsSkinStatusPanel.h"

#include "TbsSkinData.h"
#include "TbsSkinStatusBar.h"

#include <QEvent>
#include <QPainter>

TbsSkinStatusPanel::TbsSkinStatusPanel(QWidget* parent)
    : TbsSkinLabel(parent)
{
}

int TbsSkinStatusPanel::skinHeight(const TbsSkinData& skin) const
{
    return skin.statusPanel.height;
}

// Draws in order: the bar's fill over the whole box, a dark column at x 0, a light one at x 1,
// then the text pen. The box it returns is shrunk on the left by the indent only.
QRect TbsSkinStatusPanel::paintFace(QPainter& painter, const TbsSkinData& skin)
{
    TbsSkinStatusBar::paintBar(painter, rect(), skin);
    const TbsSkinData::StatusPanel& look = skin.statusPanel;
    painter.fillRect(0, 0, 1, height(), look.separator);
    painter.fillRect(1, 0, 1, height(), look.separatorLight);
    painter.setPen(look.text);
    return rect().adjusted(look.indent, 0, 0, 0);
}

void TbsSkinStatusPanel::prepareText(const QString& text)
{
    const TbsSkinData* skin = skinData();
    // A hidden panel shows nothing: it paints afresh when it shows again.
    if (!skin || !isVisible() || size().isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    // toSize rounds: a 121 by 20 panel at ratio 1.5 needs 181.5 by 30, stored as 182 by 30 pixels.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    // The panel covers its whole box, so the picture needs no alpha and
    // copies straight onto the window's.
    if (m_prepared.size() != pixels || m_prepared.devicePixelRatio() != ratio) {
        // An image of the right size is painted over rather than cleared, which works because the
        // face covers every pixel of it.
        m_prepared = QImage(pixels, QImage::Format_RGB32);
        m_prepared.setDevicePixelRatio(ratio);
    }
    QPainter painter(&m_prepared);
    painter.setFont(font());
    painter.setLayoutDirection(layoutDirection());
    paintLabel(painter, *skin, text);
    // Stored only after painting, so preparedText names the text the picture really shows.
    m_preparedText = text;
}

void TbsSkinStatusPanel::paintEvent(QPaintEvent* event)
{
    const TbsSkinData* skin = skinData();
    if (!skin) {
        TbsSkinLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    // A ratio change, such as moving to another screen, can arrive without a resize, so the ratio
    // is checked here as well as when preparing.
    if (!m_prepared.isNull() && m_preparedText == text()
        && m_prepared.devicePixelRatio() == devicePixelRatioF()) {
        painter.drawImage(0, 0, m_prepared);
        return;
    }
    // An unprepared or stale text is painted straight onto the widget.
    paintLabel(painter, *skin, text());
}

// Whatever changes the look throws the picture away.
void TbsSkinStatusPanel::skinChanged()
{
    m_prepared = QImage();
    TbsSkinLabel::skinChanged();
}

void TbsSkinStatusPanel::resizeEvent(QResizeEvent* event)
{
    // The image was sized for the old box; the next prepareText builds a new one.
    m_prepared = QImage();
    TbsSkinLabel::resizeEvent(event);
}

void TbsSkinStatusPanel::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::StyleChange:
        // Each of these changes how the text is drawn while the size stays the same.
        m_prepared = QImage();
        break;
    default:
        break;
    }
    TbsSkinLabel::changeEvent(event);
}
