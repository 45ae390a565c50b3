#include "TbsSkinGroupBox.h"

TbsSkinGroupBox::TbsSkinGroupBox(QWidget* parent)
    : QGroupBox(parent)
{
    setFocusPolicy(Qt::NoFocus);
}
