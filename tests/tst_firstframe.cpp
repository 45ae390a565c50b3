#include "FirstFrame.h"
#include "TestMain.h"

#include <QBackingStore>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <QWindow>

namespace {
using namespace std::chrono_literals;

// A window that counts the frames it painted, each filled with one colour.
class Painted : public QWidget
{
public:
    static constexpr QRgb Colour = 0xff336699;
    int frames = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++frames;
        QPainter(this).fillRect(rect(), QColor::fromRgb(Colour));
    }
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
    void preparedStoreIsTheOneTheFirstFrameFills();
    void preparingAHiddenWindowDoesNothing();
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

void TestFirstFrame::preparedStoreIsTheOneTheFirstFrameFills()
{
    Painted window;
    window.resize(301, 77); // rows that do not end on a page boundary
    window.show();
    prepareFirstFrame(&window);
    QCOMPARE(window.frames, 0); // made ready, not painted
    QCOMPARE(window.backingStore()->size(), window.size());
    const auto* store = dynamic_cast<const QImage*>(window.backingStore()->paintDevice());
    QVERIFY(store);
    const uchar* bits = store->constBits();

    QTRY_VERIFY(window.frames >= 1);
    // The first frame was drawn into the store made ahead, whole: the last
    // pixel lies on the store's last page.
    const auto* painted = dynamic_cast<const QImage*>(window.backingStore()->paintDevice());
    QVERIFY(painted);
    QCOMPARE(painted->constBits(), bits);
    QCOMPARE(painted->pixel(0, 0), Painted::Colour);
    QCOMPARE(painted->pixel(300, 76), Painted::Colour);
}

void TestFirstFrame::preparingAHiddenWindowDoesNothing()
{
    Painted window;
    window.resize(120, 80);
    prepareFirstFrame(&window);
    prepareFirstFrame(nullptr);
    QVERIFY(!window.testAttribute(Qt::WA_WState_Created));
    QCOMPARE(window.frames, 0);
}

VELMORA_TEST_MAIN(TestFirstFrame)
#include "tst_firstframe.moc"
