#pragma once

#include "TbsSkinLabel.h"

// One panel of the status bar: a label that sits in the bar.
class TbsSkinStatusPanel : public TbsSkinLabel
{
    Q_OBJECT
public:
    explicit TbsSkinStatusPanel(QWidget* parent = nullptr);
};
