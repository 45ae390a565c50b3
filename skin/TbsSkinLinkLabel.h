#pragma once

#include "LinkControl.h"

// One line of text that stands for a web address. It is drawn in its font
// without the underline, in blue while the pointer is over it, and its box
// takes the size of its text, growing to the right from where it is placed.
class TbsSkinLinkLabel : public LinkControl
{
    Q_OBJECT
public:
    explicit TbsSkinLinkLabel(QWidget* parent = nullptr);

    // Hides QLabel::setText, which is not virtual, so that the box follows
    // the caption wherever it is set through this class (the layout does).
    void setText(const QString& text);

    bool isHovered() const { return m_hovered; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont textFont() const;

    bool m_hovered = false;
};
