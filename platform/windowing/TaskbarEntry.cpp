#include "TaskbarEntry.h"

#include "X11Taskbar.h"

#include <QEvent>
#include <QWidget>
#include <QWindowStateChangeEvent>

TaskbarEntry::TaskbarEntry(QWidget* mainWindow, const QList<QWidget*>& otherWindows,
                           QObject* parent)
    : QObject(parent)
    , m_main(mainWindow)
    , m_mainShown(mainWindow && mainWindow->isVisible())
{
    if (m_main)
        m_main->installEventFilter(this);
    for (QWidget* w : otherWindows)
        addWindow(w);
}

void TaskbarEntry::addWindow(QWidget* window)
{
    m_others.append(window);
    window->installEventFilter(this);
    apply(window);
}

TaskbarEntry::~TaskbarEntry() = default;

bool TaskbarEntry::skipsTaskbar(const QWidget* window) const
{
    return window != m_main && m_mainShown;
}

void TaskbarEntry::apply(QWidget* window)
{
    // A hidden window gets its state when it is next shown; touching it now
    // would create its native window before it is ever needed.
    if (window && window->isVisible() && X11Taskbar::available())
        X11Taskbar::requestSkipTaskbar(window, skipsTaskbar(window));
}

bool TaskbarEntry::eventFilter(QObject* watched, QEvent* event)
{
    // A minimised window gets spontaneous hide and show events from the
    // window system; it keeps its place in the taskbar all the same.
    const bool byProgram = !event->spontaneous();
    if (watched == m_main) {
        if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) && byProgram) {
            m_mainShown = event->type() == QEvent::Show;
            for (const QPointer<QWidget>& w : std::as_const(m_others))
                apply(w);
        }
        return false;
    }

    auto* window = qobject_cast<QWidget*>(watched);
    if (!window || !m_others.contains(window))
        return false;
    if (event->type() == QEvent::Show && byProgram && X11Taskbar::available()) {
        // Not mapped yet: the window manager reads the state when it maps
        // the window. Some window managers drop it on the way, so it is
        // asked for again once the window is up.
        X11Taskbar::setSkipTaskbarProperty(window, skipsTaskbar(window));
        QPointer<QWidget> shown(window);
        QMetaObject::invokeMethod(
            this,
            [this, shown] {
                if (shown && shown->isVisible())
                    X11Taskbar::requestSkipTaskbar(shown, skipsTaskbar(shown));
            },
            Qt::QueuedConnection);
    } else if (event->type() == QEvent::WindowStateChange && m_main && !m_mainShown) {
        // This window carries the entry; restoring it from there restores the
        // program, main window included.
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        if (change->oldState().testFlag(Qt::WindowMinimized) && !window->isMinimized())
            m_main->show();
    }
    return false;
}
