/*
 * Ties a skinned menu to its owner window. Just before showing, setVisible hides the owner's other
 * skinned menus, moves the event filter onto the owner and fits the menu into the nearest
 * monitor's work area; after showing, it highlights the first enabled item. The filter closes the
 * menu when the owner moves, resizes, hides or is deactivated, and a monitor change pulls an open
 * menu back onto a monitor.
 */
#include "TbsSkinPopupMenu.h"

#include "ScreenAreas.h"
#include "TbsSkinData.h"

#include <QMouseEvent>

TbsSkinPopupMenu::TbsSkinPopupMenu(QWidget* parent)
    : QMenu(parent)
{
    // Connected for the menu's whole life; keepOnMonitors does nothing while the menu is hidden.
    connect(&ScreenAreas::instance(), &ScreenAreas::monitorsChanged, this,
            &TbsSkinPopupMenu::keepOnMonitors);
}

QWidget* TbsSkinPopupMenu::ownerWindow() const
{
    return parentWidget() ? parentWidget()->window() : nullptr;
}

void TbsSkinPopupMenu::skinChanged()
{
    if (const TbsSkinData* skin = skinData()) {
        setStyle(skin->style());
        setFont(skin->menu.font);
    }
}

void TbsSkinPopupMenu::setVisible(bool visible)
{
    if (visible && !isVisible()) {
        if (QWidget* owner = ownerWindow()) {
            const auto menus = owner->findChildren<TbsSkinPopupMenu*>();
            for (TbsSkinPopupMenu* other : menus) {
                if (other != this && other->isVisible())
                    other->hide();
            }
            // The filter moves only when the owner changes, so showing again under the same window
            // adds no second filter.
            if (m_watched != owner) {
                if (m_watched)
                    m_watched->removeEventFilter(this);
                m_watched = owner;
                owner->installEventFilter(this);
            }
        }
        placeInsideWorkArea();
    }
    QMenu::setVisible(visible);
    if (visible)
        highlightFirstEnabledItem();
}

void TbsSkinPopupMenu::placeInsideWorkArea()
{
    QWidget* owner = ownerWindow();
    const QList<ScreenAreas::Monitor> monitors = ScreenAreas::instance().monitors();
    // Without an owner window, the menu's own geometry picks the monitor.
    const ScreenAreas::Monitor* monitor =
        ScreenAreas::nearest(owner ? owner->frameGeometry() : geometry(), monitors);
    // With no monitor found, the position is left as it is.
    if (!monitor)
        return;
    const QRect placed = ScreenAreas::keepInside(geometry(), monitor->workArea);
    if (placed != geometry())
        setGeometry(placed);
}

void TbsSkinPopupMenu::keepOnMonitors()
{
    if (isVisible())
        move(ScreenAreas::keptOnMonitors(geometry(), ScreenAreas::instance().monitors()).topLeft());
}

void TbsSkinPopupMenu::highlightFirstEnabledItem()
{
    const auto items = actions();
    for (QAction* action : items) {
        if (action->isEnabled() && action->isVisible() && !action->isSeparator()) {
            setActiveAction(action);
            return;
        }
    }
}

void TbsSkinPopupMenu::mousePressEvent(QMouseEvent* event)
{
    // A press outside the menu's rectangle is reported before QMenu handles it.
    if (!rect().contains(event->position().toPoint()))
        emit pressedOutside(event->button(), event->globalPosition().toPoint());
    QMenu::mousePressEvent(event);
}

void TbsSkinPopupMenu::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the left button chooses; QMenu would take any.
    if (event->button() != Qt::LeftButton)
        return;
    QMenu::mouseReleaseEvent(event);
}

bool TbsSkinPopupMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watched && isVisible()) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Hide:
        case QEvent::WindowDeactivate:
            hide();
            break;
        default:
            break;
        }
    }
    // The event always goes on to QMenu, so the filter watches without consuming anything.
    return QMenu::eventFilter(watched, event);
}
