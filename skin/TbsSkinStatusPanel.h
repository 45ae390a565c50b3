#pragma once

#include "TbsSkinLabel.h"

// One panel of the status bar: a label drawn like the bar, with a separator
// at its left edge. It paints its whole box itself, so a new text (the
// clock's, every second) repaints the panel alone.
class TbsSkinStatusPanel : public TbsSkinLabel
{
    Q_OBJECT
public:
    explicit TbsSkinStatusPanel(QWidget* parent = nullptr);

protected:
    QRect paintFace(QPainter& painter, const TbsSkinData& skin) override;
    int skinHeight(const TbsSkinData& skin) const override;
};
