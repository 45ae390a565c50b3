#include "TbsSkinStatusPanel.h"

TbsSkinStatusPanel::TbsSkinStatusPanel(QWidget* parent)
    : TbsSkinLabel(parent)
{
}
