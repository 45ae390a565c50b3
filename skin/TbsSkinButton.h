#pragma once

#include "TbsSkinControl.h"

#include <QPushButton>

// A push button with the skin's two-tone faces: normal, under the pointer,
// pressed and disabled.
class TbsSkinButton : public QPushButton, public TbsSkinControl
{
    Q_OBJECT
public:
    explicit TbsSkinButton(QWidget* parent = nullptr);

protected:
    void skinChanged() override;
    void paintEvent(QPaintEvent* event) override;
};
