#include "FirstFrame.h"
#include "TestMain.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {
using namespace std::chrono_literals;

// A window that counts the frames it painted.
class Painted : public QWidget
{
public:
    int frames = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++frames; }
};

// Keeps every exposure from the window: a window manager that never maps it.
class NoExposure : public QObject
{
protected:
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Expose; }
};
} // namespace

class TestFirstFrame : public QObject
{
    Q_OBJECT
private slots:
    void workRunsOnceAfterTheFirstFrameIsPainted();
    void workRunsAtTheLatestWhenTheWindowIsNeverExposed();
    void workGoesWithItsWindow();
};

void TestFirstFrame::workRunsOnceAfterTheFirstFrameIsPainted()
{
    Painted window;
    window.resize(120, 80);
    window.show();
    int runs = 0;
    int framesWhenRun = -1;
    afterFirstFrame(&window, [&] {
        ++runs;
        framesWhenRun = window.frames;
    });
    QCOMPARE(runs, 0); // never before the frame, even if shown at once
    QTRY_COMPARE(runs, 1);
    QVERIFY(framesWhenRun >= 1);

    // Later frames run nothing again.
    window.hide();
    window.show();
    window.update();
    QTRY_VERIFY(window.frames > framesWhenRun);
    QTest::qWait(50);
    QCOMPARE(runs, 1);
}

void TestFirstFrame::workRunsAtTheLatestWhenTheWindowIsNeverExposed()
{
    Painted window;
    window.resize(120, 80);
    window.winId();
    NoExposure swallow;
    int runs = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    afterFirstFrame(
        &window, [&] { ++runs; }, 200ms);
    // Installed after the watch, so it sees the exposure first.
    window.windowHandle()->installEventFilter(&swallow);
    window.show();
    QTest::qWait(100);
    QCOMPARE(runs, 0);
    QTRY_COMPARE(runs, 1);
    QVERIFY(elapsed.elapsed() >= 200);
    QCOMPARE(window.frames, 0);
}

void TestFirstFrame::workGoesWithItsWindow()
{
    // Work that refers to the window is dropped with it, never run after.
    int runs = 0;
    {
        Painted window;
        window.winId();
        afterFirstFrame(
            &window, [&] { ++runs; }, 50ms);
    }
    QTest::qWait(150);
    QCOMPARE(runs, 0);
}

VELMORA_TEST_MAIN(TestFirstFrame)
#include "tst_firstframe.moc"
