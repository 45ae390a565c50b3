#include "TbsSkinStatusPanel.h"

#include "TbsSkinData.h"
#include "TbsSkinStatusBar.h"

#include <QPainter>

TbsSkinStatusPanel::TbsSkinStatusPanel(QWidget* parent)
    : TbsSkinLabel(parent)
{
}

int TbsSkinStatusPanel::skinHeight(const TbsSkinData& skin) const
{
    return skin.statusPanel.height;
}

QRect TbsSkinStatusPanel::paintFace(QPainter& painter, const TbsSkinData& skin)
{
    TbsSkinStatusBar::paintBar(painter, rect(), skin);
    const TbsSkinData::StatusPanel& look = skin.statusPanel;
    painter.fillRect(0, 0, 1, height(), look.separator);
    painter.fillRect(1, 0, 1, height(), look.separatorLight);
    painter.setPen(look.text);
    return rect().adjusted(look.indent, 0, 0, 0);
}
