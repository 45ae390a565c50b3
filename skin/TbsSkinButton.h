#pragma once

#include <QPushButton>

class TbsSkinButton : public QPushButton
{
    Q_OBJECT
public:
    explicit TbsSkinButton(QWidget* parent = nullptr);
};
