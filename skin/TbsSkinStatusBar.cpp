#include "TbsSkinStatusBar.h"

#include "SkinPaint.h"
#include "TbsSkinData.h"

#include <QEvent>
#include <QPainter>

TbsSkinStatusBar::TbsSkinStatusBar(QWidget* parent)
    : QFrame(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void TbsSkinStatusBar::paintBar(QPainter& painter, const QRect& rect, const TbsSkinData& skin)
{
    const TbsSkinData::StatusBar& look = skin.statusBar;
    painter.fillRect(rect, look.face);
    SkinPaint::fillGradient(
        painter, QRect(rect.topLeft(), QSize(rect.width(), qMin(look.shadeHeight, rect.height()))),
        look.shade);
}

void TbsSkinStatusBar::skinChanged()
{
    const TbsSkinData* skin = skinData();
    setAttribute(Qt::WA_OpaquePaintEvent, skin != nullptr);
    if (m_watched != parentWidget()) {
        if (m_watched)
            m_watched->removeEventFilter(this);
        m_watched = parentWidget();
        if (m_watched)
            m_watched->installEventFilter(this);
    }
    alignToBottom();
    update();
}

void TbsSkinStatusBar::alignToBottom()
{
    const TbsSkinData* skin = skinData();
    if (!skin || !parentWidget())
        return;
    const int h = skin->statusBar.height;
    // A rolled-up window's client area has no height: the bar, hidden with
    // it, keeps its place rather than rising into the caption strip, where a
    // screen reader's review of the screen would read it among the caption
    // buttons.
    if (parentWidget()->height() < h)
        return;
    setGeometry(0, parentWidget()->height() - h, parentWidget()->width(), h);
}

bool TbsSkinStatusBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watched && event->type() == QEvent::Resize)
        alignToBottom();
    return QFrame::eventFilter(watched, event);
}

void TbsSkinStatusBar::paintEvent(QPaintEvent* event)
{
    const TbsSkinData* skin = skinData();
    if (!skin) {
        QFrame::paintEvent(event);
        return;
    }
    QPainter painter(this);
    paintBar(painter, rect(), *skin);
}
