#include "WindowMoves.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMoveEvent>
#include <QWidget>
#include <QWindow>

WindowMoves::WindowMoves(QWidget* window, QObject* parent)
    : QObject(parent)
    , m_window(window)
{
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        m_mover = Mover::WindowManager;
    m_answerWait.setSingleShot(true);
    m_answerWait.setInterval(AnswerWait);
    // Every window manager that carries a move out tells the window its new
    // place; one that keeps quiet has not moved it.
    connect(&m_answerWait, &QTimer::timeout, this, [this] { decide(Mover::WindowManager); });
    // A window manager that maps the window where it was asked to says
    // nothing more of its place.
    m_placing.setSingleShot(true);
    m_placing.setInterval(AnswerWait);
    if (m_window && m_mover == Mover::Unknown)
        m_window->installEventFilter(this);
}

WindowMoves::~WindowMoves() = default;

void WindowMoves::move(const QPoint& place)
{
    if (!m_window)
        return;
    // A move to where the window already is asks the window manager nothing,
    // so no answer would come; nor does a move of a window not yet made.
    const bool asks = m_window->windowHandle() && m_window->pos() != place;
    m_window->move(place);
    QWindow* window = m_window->windowHandle();
    if (m_mover != Mover::Unknown || !asks || !window)
        return;
    // Qt keeps a hidden window's move to itself until the window is shown;
    // the window manager is asked now, so that its answer comes now.
    if (!m_window->isVisible())
        window->setFramePosition(place);
    watch(window);
    m_requested.append(place);
    if (!m_answerWait.isActive())
        m_answerWait.start();
}

WindowMoves::Mover WindowMoves::judge(const QPoint& reported, const QList<QPoint>& requested)
{
    if (requested.isEmpty())
        return Mover::Unknown;
    // Moves asked for in quick succession are answered one by one: a report
    // of any of them is the window manager carrying them out.
    return requested.contains(reported) ? Mover::Program : Mover::WindowManager;
}

void WindowMoves::watch(QWindow* window)
{
    if (m_watched == window)
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = window;
    if (window)
        window->installEventFilter(this);
}

bool WindowMoves::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Show && !event->spontaneous()
        && !m_shown) {
        m_shown = true;
        m_window->removeEventFilter(this);
        m_firstPlace = m_window->pos();
        watch(m_window->windowHandle());
        m_placing.start();
    } else if (watched == m_watched && event->type() == QEvent::Move && event->spontaneous()) {
        const QMargins frame = m_watched->frameMargins();
        reported(static_cast<QMoveEvent*>(event)->pos() - QPoint(frame.left(), frame.top()));
    }
    return QObject::eventFilter(watched, event);
}

void WindowMoves::reported(const QPoint& place)
{
    if (m_placing.isActive() && m_requested.isEmpty()) {
        m_placing.stop();
        // The window has not yet taken in the report: its own place is still
        // the one the program last gave it. One the program has changed since
        // it was shown (maximised, say) is no longer the first place.
        if (place != m_firstPlace && m_window->pos() == m_firstPlace)
            QMetaObject::invokeMethod(this, [this] { move(m_firstPlace); }, Qt::QueuedConnection);
        return;
    }
    const Mover mover = judge(place, m_requested);
    if (mover != Mover::Unknown)
        decide(mover);
}

void WindowMoves::decide(Mover mover)
{
    if (m_mover != Mover::Unknown)
        return;
    m_mover = mover;
    m_answerWait.stop();
    m_requested.clear();
    watch(nullptr);
    emit moverKnown(mover);
}
