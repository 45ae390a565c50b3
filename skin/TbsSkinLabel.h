#pragma once

#include <QLabel>

// A fixed box with one line of plain text, left-aligned and vertically
// centred; a text too long for the box is cut at its edge, with no ellipsis.
class TbsSkinLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TbsSkinLabel(QWidget* parent = nullptr);
};
