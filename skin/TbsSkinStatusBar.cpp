#include "TbsSkinStatusBar.h"

TbsSkinStatusBar::TbsSkinStatusBar(QWidget* parent)
    : QFrame(parent)
{
    setFocusPolicy(Qt::NoFocus);
}
