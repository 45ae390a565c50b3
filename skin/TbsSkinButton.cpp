#include "TbsSkinButton.h"

TbsSkinButton::TbsSkinButton(QWidget* parent)
    : QPushButton(parent)
{
    setAutoDefault(false);
    setFocusPolicy(Qt::StrongFocus);
}
