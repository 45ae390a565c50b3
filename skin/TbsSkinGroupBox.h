#pragma once

#include "TbsSkinControl.h"

#include <QGroupBox>

// A framed group with its caption centred in a strip along the top.
class TbsSkinGroupBox : public QGroupBox, public TbsSkinControl
{
    Q_OBJECT
public:
    explicit TbsSkinGroupBox(QWidget* parent = nullptr);

protected:
    void skinChanged() override;
    void paintEvent(QPaintEvent* event) override;
};
