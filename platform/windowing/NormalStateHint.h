#pragma once

#include <QList>
#include <QObject>

class QWidget;

// Puts a window's ICCCM WM_HINTS back to the initial state NormalState when
// it is restored from minimised. Qt sets IconicState there when it minimises
// a window, but leaves it when the window manager restores the window (from
// the taskbar, say); a window manager that starts later, or replaces this
// one, reads the hint and would minimise the window again. Off X11 it does
// nothing.
class NormalStateHint : public QObject
{
    Q_OBJECT
public:
    explicit NormalStateHint(const QList<QWidget*>& windows, QObject* parent = nullptr);

    // Another window of the program, made later.
    void watch(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
