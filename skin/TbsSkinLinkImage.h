#pragma once

#include "LinkControl.h"

#include <functional>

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

    // The same picture drawn from shapes and text, for screens with more
    // device pixels than the picture has: it is drawn there instead of the
    // picture scaled up, which would blur it.
    using Drawing = std::function<void(QPainter&, const QRect&)>;
    void setDrawing(Drawing drawing) { m_drawing = std::move(drawing); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Drawing m_drawing;
};
