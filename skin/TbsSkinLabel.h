#pragma once

#include "TbsSkinControl.h"

#include <QLabel>

// A fixed box with one line of plain text, left-aligned and vertically
// centred; a text too long for the box is cut at its edge, with no ellipsis.
class TbsSkinLabel : public QLabel, public TbsSkinControl
{
    Q_OBJECT
public:
    explicit TbsSkinLabel(QWidget* parent = nullptr);

protected:
    void skinChanged() override;
    void paintEvent(QPaintEvent* event) override;

    // Paints the face and returns where the text goes; sets the pen.
    virtual QRect paintFace(QPainter& painter, const TbsSkinData& skin);
    // The face with this text on it.
    void paintLabel(QPainter& painter, const TbsSkinData& skin, const QString& text);
    virtual int skinHeight(const TbsSkinData& skin) const;
};
