/*
 * Checks the screen geometry helpers against fixed numbers. X11Struts::reservedAreas turns a
 * panel's strut values into rectangles on a 2560 x 1024 screen. ScreenAreas::workArea takes those
 * rectangles, or the desktop's work area, off one monitor given in Qt's pixels and its device
 * pixel ratio. ScreenAreas::keptOnMonitors moves a window back onto the monitors, and
 * ScreenAreas::origin picks where designed places start. Each data function builds rows for the
 * test of the same name, which QTest runs once per row, and the last test compares the live
 * ScreenAreas::instance() with what Qt reports.
 */
#include "ScreenAreas.h"
#include "TestMain.h"

#include <QGuiApplication>
#include <QScreen>

using Edge = X11Struts::Edge;
using Reserved = X11Struts::Reserved;
using Monitor = ScreenAreas::Monitor;

class TestScreens : public QObject
{
    Q_OBJECT
private slots:
    void reservedAreas_data();
    void reservedAreas();
    void workAreaLeftByPanels_data();
    void workAreaLeftByPanels();
    void workAreaOfTheDesktop_data();
    void workAreaOfTheDesktop();
    void keptOnMonitors_data();
    void keptOnMonitors();
    void designedPlacesStartAtThePrimaryMonitor();
    void offX11TheWorkAreasAreQts();
};

void TestScreens::reservedAreas_data()
{
    // Values follow the strut order: left, right, top and bottom thicknesses, then inclusive start
    // and end pairs for the left, right, top and bottom edges.
    QTest::addColumn<QList<quint32>>("strut");
    QTest::addColumn<QList<Reserved>>("expected");

    // A screen of 2560 x 1024, split into two monitors side by side.
    QTest::newRow("tint2 along the bottom of the left monitor")
        << QList<quint32>{0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, 1279}
        << QList<Reserved>{{Edge::Bottom, {0, 994, 1280, 30}}};
    // Bottom thickness 30 gives y 1024 - 30 = 994. The row above covers x 0 to 1279, so it is 1280
    // wide. With only the four thicknesses given, the range is the whole 2560 width.
    QTest::newRow("without ranges, the whole edge")
        << QList<quint32>{0, 0, 0, 30} << QList<Reserved>{{Edge::Bottom, {0, 994, 2560, 30}}};
    // Left thickness 48 over rows 100 to 899 inclusive gives a height of 800.
    QTest::newRow("a dock on the left, part of the height")
        << QList<quint32>{48, 0, 0, 0, 100, 899, 0, 0, 0, 0, 0, 0}
        << QList<Reserved>{{Edge::Left, {0, 100, 48, 800}}};
    // Right 40 puts x at 2560 - 40 = 2520, and top 25 over x 1280 to 2559 is 1280 wide. The
    // expected list keeps the strut's order, right before top.
    QTest::newRow("right and top at once")
        << QList<quint32>{0, 40, 25, 0, 0, 0, 0, 1023, 1280, 2559, 0, 0}
        << QList<Reserved>{{Edge::Right, {2520, 0, 40, 1024}}, {Edge::Top, {1280, 0, 1280, 25}}};
    // The thickness counts from the screen's bottom, not from the monitor's: 1024 - 354 = 670.
    QTest::newRow("a panel on a shorter monitor reserves from the screen's edge")
        << QList<quint32>{0, 0, 0, 354, 0, 0, 0, 0, 0, 0, 0, 999}
        << QList<Reserved>{{Edge::Bottom, {0, 670, 1000, 354}}};
    // The range x 2000 to 9000 is cut to 2000 to 2559, which is 560 wide.
    QTest::newRow("ranges past the screen are cut to it")
        << QList<quint32>{0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 2000, 9000}
        << QList<Reserved>{{Edge::Bottom, {2000, 994, 560, 30}}};
    // Top 5000 is cut to the screen's 1024 rows, and with no ranges it spans all 2560 columns.
    QTest::newRow("thicker than the screen: the whole screen")
        << QList<quint32>{0, 0, 5000, 0} << QList<Reserved>{{Edge::Top, {0, 0, 2560, 1024}}};
    QTest::newRow("a range that ends before it starts reserves nothing")
        << QList<quint32>{0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 900, 100} << QList<Reserved>{};
    // Three values fall short of the four thicknesses.
    QTest::newRow("too few values reserve nothing")
        << QList<quint32>{0, 0, 30} << QList<Reserved>{};
}

void TestScreens::reservedAreas()
{
    QFETCH(QList<quint32>, strut);
    QFETCH(QList<Reserved>, expected);
    // Every row reads its strut against the same 2560 x 1024 screen.
    QCOMPARE(X11Struts::reservedAreas(strut, QSize(2560, 1024)), expected);
}

void TestScreens::workAreaLeftByPanels_data()
{
    QTest::addColumn<QRect>("monitor");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QList<Reserved>>("reserved");
    QTest::addColumn<QRect>("expected");

    const QRect left(0, 0, 1280, 1024);
    const QRect right(1280, 0, 1280, 1024);
    const Reserved leftPanel{Edge::Bottom, {0, 994, 1280, 30}};
    const Reserved rightPanel{Edge::Bottom, {1280, 994, 1280, 30}};
    QTest::newRow("nothing reserved: the whole monitor")
        << left << 1.0 << QList<Reserved>{} << left;
    QTest::newRow("a panel on this monitor")
        << left << 1.0 << QList<Reserved>{leftPanel} << QRect(0, 0, 1280, 994);
    QTest::newRow("a panel on the monitor beside")
        << right << 1.0 << QList<Reserved>{leftPanel} << right;
    QTest::newRow("a panel across both monitors")
        << right << 1.0 << QList<Reserved>{{Edge::Bottom, {0, 994, 2560, 30}}}
        << QRect(1280, 0, 1280, 994);
    // Each panel trims its own side. The left dock ends at 1280 + 48 = 1328, the top panel at 25,
    // the right panel starts at 2520 and the bottom panel at 994. That leaves 2520 - 1328 = 1192
    // by 994 - 25 = 969. The dock covers only rows 100 to 899, yet it trims the whole side.
    QTest::newRow("panels on every edge") << right << 1.0
                                          << QList<Reserved>{rightPanel,
                                                             {Edge::Top, {1280, 0, 1280, 25}},
                                                             {Edge::Left, {1280, 100, 48, 800}},
                                                             {Edge::Right, {2520, 0, 40, 1024}}}
                                          << QRect(1328, 25, 1192, 969);
    // The panel reaches row 1024, past this monitor's bottom at 700, and only its rows from 670
    // are taken off.
    QTest::newRow("a shorter monitor beside a taller one")
        << QRect(0, 0, 1000, 700) << 1.0 << QList<Reserved>{{Edge::Bottom, {0, 670, 1000, 354}}}
        << QRect(0, 0, 1000, 670);
    // The panel's columns 0 to 999 end before this monitor starts at 1000.
    QTest::newRow("the taller one beside it keeps its height")
        << QRect(1000, 0, 1280, 1024) << 1.0 << QList<Reserved>{{Edge::Bottom, {0, 670, 1000, 354}}}
        << QRect(1000, 0, 1280, 1024);
    // A reservation that covers the whole monitor is ignored rather than leaving an empty work
    // area.
    QTest::newRow("panels that leave nothing leave the whole monitor")
        << left << 1.0 << QList<Reserved>{{Edge::Top, {0, 0, 2560, 1024}}} << left;

    // Qt's pixels at 1.5: 1280 x 1024 device pixels are 853 x 683 of them,
    // rounded, and the monitor beside starts at 1280 all the same.
    const QRect leftAt15(0, 0, 853, 683);
    // The panel starts at device row 994, which is 662.67 in Qt's pixels at 1.5. The height is
    // rounded down to 662 so that no panel row is inside.
    QTest::newRow("1.5: a panel's rows are never part of the work area")
        << leftAt15 << 1.5 << QList<Reserved>{leftPanel} << QRect(0, 0, 853, 662);
    // The left panel ends at device column 1280, exactly where this monitor starts, so nothing is
    // taken off.
    QTest::newRow("1.5: the monitor beside is rounded over, not into")
        << QRect(1280, 0, 853, 683) << 1.5 << QList<Reserved>{leftPanel}
        << QRect(1280, 0, 853, 683);
    // The dock's rows begin at device row 1024, just below this monitor's 1024 device rows, so it
    // takes nothing.
    QTest::newRow("1.5: a dock along the left of the monitor below")
        << leftAt15 << 1.5 << QList<Reserved>{{Edge::Left, {0, 1024, 48, 768}}} << leftAt15;
    // The panel starts at device row 994, and 994 / 2 = 497 rows are left above it.
    QTest::newRow("2: a panel on the monitor beside")
        << QRect(1280, 0, 640, 512) << 2.0 << QList<Reserved>{rightPanel}
        << QRect(1280, 0, 640, 497);
}

void TestScreens::workAreaLeftByPanels()
{
    QFETCH(QRect, monitor);
    QFETCH(qreal, ratio);
    QFETCH(QList<Reserved>, reserved);
    QFETCH(QRect, expected);
    QCOMPARE(ScreenAreas::workArea(monitor, ratio, reserved), expected);
}

void TestScreens::workAreaOfTheDesktop_data()
{
    QTest::addColumn<QRect>("monitor");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QRect>("desktop");
    QTest::addColumn<QRect>("expected");

    QTest::newRow("above a panel")
        << QRect(0, 0, 1280, 1024) << 1.0 << QRect(0, 0, 1280, 994) << QRect(0, 0, 1280, 994);
    QTest::newRow("a dock of the window manager on the left")
        << QRect(0, 0, 1280, 1024) << 1.0 << QRect(64, 0, 1216, 1024) << QRect(64, 0, 1216, 1024);
    // The desktop's work area is in device pixels: 1280 x 994 at 1.5 is 853.3 x 662.7, expected as
    // 853 x 662.
    QTest::newRow("1.5") << QRect(0, 0, 853, 683) << 1.5 << QRect(0, 0, 1280, 994)
                         << QRect(0, 0, 853, 662);
    // At 2, the top offset of 30 becomes 15 and the 994 rows become 497.
    QTest::newRow("2") << QRect(0, 0, 640, 512) << 2.0 << QRect(0, 30, 1280, 994)
                       << QRect(0, 15, 640, 497);
    // A desktop work area that misses the monitor leaves the whole monitor.
    QTest::newRow("elsewhere: the whole monitor")
        << QRect(0, 0, 1280, 1024) << 1.0 << QRect(1280, 0, 1280, 1024) << QRect(0, 0, 1280, 1024);
}

void TestScreens::workAreaOfTheDesktop()
{
    QFETCH(QRect, monitor);
    QFETCH(qreal, ratio);
    QFETCH(QRect, desktop);
    QFETCH(QRect, expected);
    QCOMPARE(ScreenAreas::workArea(monitor, ratio, desktop), expected);
}

void TestScreens::keptOnMonitors_data()
{
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QRect>("expected");

    // Two monitors side by side; the right one has a panel along its bottom.
    const QRect main(1633, 190, 523, 266);
    QTest::newRow("on a monitor") << main << main;
    // Spanning x 1133 to 1655 puts the window on both monitors, and it is left where it is.
    QTest::newRow("across both monitors") << main.translated(-500, 0) << main.translated(-500, 0);
    // Moved by 600, the window ends at 2233 + 523 = 2756, past 2560. It is pulled left to 2560 -
    // 523 = 2037 with its y kept.
    QTest::newRow("partly under the right edge")
        << main.translated(600, 0) << QRect(2037, 190, 523, 266);
    // Its bottom at 1166 passes the right work area's end at 994, so it moves up to 994 - 266 =
    // 728.
    QTest::newRow("partly under the panel's edge of the screen")
        << QRect(1633, 900, 523, 266) << QRect(1633, 728, 523, 266);
    // Beyond every monitor, the window lands inside the nearest one, the right, at x 2037 and y 0.
    QTest::newRow("nowhere: inside the nearest")
        << QRect(4000, -900, 523, 266) << QRect(2037, 0, 523, 266);
}

void TestScreens::keptOnMonitors()
{
    QFETCH(QRect, window);
    QFETCH(QRect, expected);
    // The fields are geometry, work area and primary. Only the right monitor has a panel, 30 rows
    // tall, and only it is primary.
    const QList<Monitor> monitors{{{0, 0, 1280, 1024}, {0, 0, 1280, 1024}, false},
                                  {{1280, 0, 1280, 1024}, {1280, 0, 1280, 994}, true}};
    QCOMPARE(ScreenAreas::keptOnMonitors(window, monitors), expected);
}

void TestScreens::designedPlacesStartAtThePrimaryMonitor()
{
    const Monitor left{{0, 0, 1280, 1024}, {0, 0, 1280, 994}, false};
    const Monitor right{{1280, 0, 1280, 1024}, {1280, 0, 1280, 1024}, true};
    // Whatever the order of the list, the primary monitor's top-left is the origin.
    QCOMPARE(ScreenAreas::origin({left, right}), QPoint(1280, 0));
    QCOMPARE(ScreenAreas::origin({right, left}), QPoint(1280, 0));
    // Without a primary one, the first; without monitors, the desktop's corner.
    QCOMPARE(ScreenAreas::origin({{{-1024, 0, 1024, 768}, {}, false}, left}), QPoint(-1024, 0));
    QCOMPARE(ScreenAreas::origin({}), QPoint(0, 0));
}

void TestScreens::offX11TheWorkAreasAreQts()
{
    const QList<Monitor> monitors = ScreenAreas::instance().monitors();
    const auto screens = QGuiApplication::screens();
    // The monitors follow QGuiApplication::screens() one to one and in the same order, and only
    // Qt's primary screen is marked primary.
    QCOMPARE(monitors.size(), screens.size());
    for (qsizetype i = 0; i < screens.size(); ++i) {
        QCOMPARE(monitors.at(i).geometry, screens.at(i)->geometry());
        QCOMPARE(monitors.at(i).workArea, screens.at(i)->availableGeometry());
        QCOMPARE(monitors.at(i).primary, screens.at(i) == QGuiApplication::primaryScreen());
    }
}

VELMORA_TEST_MAIN(TestScreens)
#include "tst_screens.moc"
