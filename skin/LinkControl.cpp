#include "LinkControl.h"

#include "LinkHint.h"
#include "UrlOpener.h"

#include <QMouseEvent>

LinkControl::LinkControl(QWidget* parent)
    : QLabel(parent)
    , m_hint(new LinkHint(this))
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void LinkControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    event->accept();
}

void LinkControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // The press grabbed the pointer, so a release anywhere comes here; only
    // one over the control is a click.
    const bool click = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (!click)
        return;
    emit clicked();
    if (!m_url.isEmpty() && m_urlOpener)
        m_urlOpener->open(m_url);
}

void LinkControl::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The first press and release of a double-click were the click; the
    // second press starts none.
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QLabel::mouseDoubleClickEvent(event);
}
