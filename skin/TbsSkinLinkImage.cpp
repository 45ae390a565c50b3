#include "TbsSkinLinkImage.h"

TbsSkinLinkImage::TbsSkinLinkImage(QWidget* parent)
    : LinkControl(parent)
{
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TbsSkinLinkImage::setPixmap(const QPixmap& picture)
{
    QLabel::setPixmap(picture);
    adjustSize();
}
