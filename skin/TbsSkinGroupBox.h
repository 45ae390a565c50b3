#pragma once

#include <QGroupBox>

class TbsSkinGroupBox : public QGroupBox
{
    Q_OBJECT
public:
    explicit TbsSkinGroupBox(QWidget* parent = nullptr);
};
