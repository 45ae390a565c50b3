/*
 * Tests WindowMoves, which judges whether a window's moves are made by the program or by the
 * window manager. The data-driven judge test checks the pure comparison of one reported place
 * against the places asked for. The other tests use a real shown frameless window and check three
 * things: the verdict after a program move, the verdict after a simulated window-system answer,
 * and the re-request of the first place when mapping puts the window elsewhere. A last test checks
 * that a window never shown stays Unknown.
 */
#include "TestMain.h"
#include "WindowMoves.h"

#include <QMoveEvent>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QWidget>
#include <QWindow>

using Mover = WindowMoves::Mover;

class TestWindowMoves : public QObject
{
    Q_OBJECT

private slots:
    void judge_data();
    void judge();
    void moveCarriedOut_programMoves();
    void moveAnsweredWithTheOldPlace_windowManagerMoves();
    void mappedElsewhere_firstPlaceAskedAgain();
    void moveOfAWindowNotMade_asksNothing();
};

// Each row gives the reported place, the places requested so far in order, and the verdict
// expected; with nothing requested yet the verdict is Unknown.
void TestWindowMoves::judge_data()
{
    QTest::addColumn<QPoint>("reported");
    QTest::addColumn<QList<QPoint>>("requested");
    QTest::addColumn<Mover>("expected");

    QTest::newRow("report before any request") << QPoint(10, 10) << QList<QPoint>{}
                                               << Mover::Unknown;
    QTest::newRow("the place asked for") << QPoint(40, 20) << QList<QPoint>{{40, 20}}
                                         << Mover::Program;
    // Moves asked for in a quick drag are answered one after the other.
    QTest::newRow("an earlier one of several")
        << QPoint(41, 21) << QList<QPoint>{{41, 21}, {45, 23}, {52, 30}} << Mover::Program;
    // (378, 379) matches no requested place, so the move cannot be the program's.
    QTest::newRow("the window back where it was")
        << QPoint(378, 379) << QList<QPoint>{{353, 190}} << Mover::WindowManager;
    QTest::newRow("a place nobody asked for")
        << QPoint(32, 32) << QList<QPoint>{{830, 735}, {830, 730}} << Mover::WindowManager;
}

void TestWindowMoves::judge()
{
    QFETCH(QPoint, reported);
    QFETCH(QList<QPoint>, requested);
    QFETCH(Mover, expected);
    QCOMPARE(WindowMoves::judge(reported, requested), expected);
}

namespace {
// Members are built in declaration order, so the widget exists before WindowMoves takes its
// address and is destroyed after it.
struct ShownWindow
{
    QWidget window;
    WindowMoves moves{&window};

    ShownWindow()
    {
        // Frameless, as the program's windows are: its place is its frame's.
        window.setWindowFlags(Qt::FramelessWindowHint);
        window.setGeometry(100, 100, 200, 120);
        window.show();
    }
};
} // namespace

void TestWindowMoves::moveCarriedOut_programMoves()
{
    ShownWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QCOMPARE(w.moves.mover(), Mover::Unknown);
    QSignalSpy known(&w.moves, &WindowMoves::moverKnown);
    w.moves.move(QPoint(150, 130));
    QCOMPARE(w.window.pos(), QPoint(150, 130));
    // QTRY because the verdict waits for the window system's answer to arrive through the event
    // loop.
    QTRY_COMPARE(w.moves.mover(), Mover::Program);
    QCOMPARE(known.count(), 1);
    QCOMPARE(known.at(0).at(0).value<Mover>(), Mover::Program);
}

void TestWindowMoves::moveAnsweredWithTheOldPlace_windowManagerMoves()
{
    ShownWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    w.moves.move(QPoint(150, 130));
    // The window system's answer before the program's request reached it:
    // the window is where it was.
    QMoveEvent stayed(QPoint(100, 100), QPoint(100, 100));
    // Marked spontaneous so the event passes for one from the window system, not from the program.
    QSpontaneKeyEvent::setSpontaneous(&stayed);
    qApp->notify(w.window.windowHandle(), &stayed);
    QCOMPARE(w.moves.mover(), Mover::WindowManager);
    // Known for good: later answers change nothing.
    QTest::qWait(50);
    QCOMPARE(w.moves.mover(), Mover::WindowManager);
}

void TestWindowMoves::mappedElsewhere_firstPlaceAskedAgain()
{
    ShownWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    // The window manager put the window somewhere else on mapping it.
    w.window.windowHandle()->setPosition(400, 300);
    // No move was asked for here, so Program can only come from WindowMoves asking for the first
    // place again.
    QTRY_COMPARE(w.moves.mover(), Mover::Program);
    QCOMPARE(w.window.pos(), QPoint(100, 100));
    QCOMPARE(w.window.windowHandle()->position(), QPoint(100, 100));
}

void TestWindowMoves::moveOfAWindowNotMade_asksNothing()
{
    // Never shown, so no native window exists; move still sets pos, but the verdict stays Unknown
    // even after waiting.
    QWidget window;
    WindowMoves moves(&window);
    moves.move(QPoint(20, 30));
    QCOMPARE(window.pos(), QPoint(20, 30));
    QTest::qWait(50);
    QCOMPARE(moves.mover(), Mover::Unknown);
}

VELMORA_TEST_MAIN(TestWindowMoves)
#include "tst_windowmoves.moc"
