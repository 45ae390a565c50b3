#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

#include <chrono>

class QWidget;
class QWindow;

// Who moves a window of the program: the program itself, or only the window
// manager. Most X11 window managers carry out the moves a program asks for;
// some put the window back where they keep it (sway's X server keeps a
// floating window centred; weston's keeps an X window where it was made,
// shown or not), and there only the window manager can move it.
// That is learnt from what became of the first move the program asked for,
// never from the window manager's name, and holds for the rest of the run.
//
// The place the window is first shown at is the program's own: a window
// manager that maps the window elsewhere is asked for that place once more,
// and that request is the first move. So the place holds wherever the window
// manager lets a program place its windows, and who moves the window is
// known before a person first drags it.
//
// On Wayland, where no program places its windows, the window manager moves
// them from the start.
class WindowMoves : public QObject
{
    Q_OBJECT
public:
    enum class Mover { Unknown, Program, WindowManager };
    Q_ENUM(Mover)

    // How long a window manager that says nothing of a move may take before
    // its silence counts as a refusal. Those that carry a move out always
    // report the window's new place.
    static constexpr std::chrono::milliseconds AnswerWait{1500};

    explicit WindowMoves(QWidget* window, QObject* parent = nullptr);
    ~WindowMoves() override;

    Mover mover() const { return m_mover; }

    // Moves the window to `place` (its frame's top-left corner). While the
    // mover is unknown and the window has been made, what the window system
    // reports of the window's place next tells it.
    void move(const QPoint& place);

    // The mover learnt from a report of the window's place after the program
    // asked for these places; Unknown while such a report says nothing (it
    // came before any request).
    static Mover judge(const QPoint& reported, const QList<QPoint>& requested);

signals:
    void moverKnown(WindowMoves::Mover mover);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QWindow* window);
    void reported(const QPoint& place);
    void decide(Mover mover);

    QPointer<QWidget> m_window;
    QPointer<QWindow> m_watched;
    Mover m_mover = Mover::Unknown;
    QList<QPoint> m_requested;
    QTimer m_answerWait;
    bool m_shown = false;
    QPoint m_firstPlace;
    QTimer m_placing;
};
