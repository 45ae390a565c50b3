#pragma once

#include "TbsSkinControl.h"

#include <QMenu>
#include <QPointer>

// The skinned menu of the main window: its tray menu, its system menu and
// its edits' context menu. It opens with popup() at a screen point, inside
// the work area of the monitor nearest the main window, with its first
// enabled item highlighted, and closes any other skinned menu of the main
// window first. It never takes the activation from the main window and
// stays above other windows. An item is chosen by releasing the left
// button over it, or with the arrow keys and Enter; it closes without a
// choice on Esc, on a press outside it, and when the main window moves,
// resizes, hides or loses the activation.
class TbsSkinPopupMenu : public QMenu, public TbsSkinControl
{
    Q_OBJECT
public:
    explicit TbsSkinPopupMenu(QWidget* parent = nullptr);

    void setVisible(bool visible) override;

    // The window whose menu this is: the parent's window.
    QWidget* ownerWindow() const;

signals:
    // A mouse button went down outside the menu, which closes it.
    void pressedOutside(Qt::MouseButton button, const QPoint& screenPos);

protected:
    void skinChanged() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeInsideWorkArea();
    // An open menu whose monitor went away comes back onto one.
    void keepOnMonitors();
    void highlightFirstEnabledItem();

    QPointer<QWidget> m_watched;
};
