#pragma once

#include "LinkControl.h"

// A picture that stands for a web address, shown at its natural size: the
// control takes the picture's size. It looks the same under the pointer.
class TbsSkinLinkImage : public LinkControl
{
    Q_OBJECT
public:
    explicit TbsSkinLinkImage(QWidget* parent = nullptr);

    // Hides QLabel::setPixmap, which is not virtual, so that the box follows
    // the picture wherever it is set through this class (the layout does).
    void setPixmap(const QPixmap& picture);
};
