#pragma once

#include <QFrame>

// The bar along the bottom of the window that holds the status panels.
class TbsSkinStatusBar : public QFrame
{
    Q_OBJECT
public:
    explicit TbsSkinStatusBar(QWidget* parent = nullptr);
};
