#include "TbsSkinLinkImage.h"

TbsSkinLinkImage::TbsSkinLinkImage(QWidget* parent)
    : QLabel(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}
