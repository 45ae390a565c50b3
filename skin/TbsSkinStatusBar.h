#pragma once

#include "TbsSkinControl.h"

#include <QFrame>

class QPainter;
class TbsSkinData;

// The bar along the bottom of the window that holds the status panels. It
// spans its parent's width along the parent's bottom edge.
class TbsSkinStatusBar : public QFrame, public TbsSkinControl
{
    Q_OBJECT
public:
    explicit TbsSkinStatusBar(QWidget* parent = nullptr);

    // The bar's look over rect, shared with the panels.
    static void paintBar(QPainter& painter, const QRect& rect, const TbsSkinData& skin);

protected:
    void skinChanged() override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void alignToBottom();

    QWidget* m_watched = nullptr;
};
