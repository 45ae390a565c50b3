#pragma once

#include "X11Struts.h"

#include <QList>
#include <QObject>
#include <QRect>

#include <memory>

class QScreen;

// The desktop's monitors and the work area of each: the part of a monitor
// that panels and docks leave to ordinary windows. Every placement of the
// program's windows asks here, and keeps to the rules here.
//
// The monitors are Qt's. On X11 the work areas come from what the window
// manager publishes: the areas that panels reserve along the screen's edges
// (_NET_WM_STRUT_PARTIAL, _NET_WM_STRUT), and with a single monitor the
// desktop's work area (_NET_WORKAREA), which some window managers shrink for
// docks of their own. Qt's own work area covers whole monitors whenever
// there are several. Where nothing is published, a work area is its whole
// monitor; off X11 it is the one Qt reports.
class ScreenAreas : public QObject
{
    Q_OBJECT
public:
    struct Monitor
    {
        QRect geometry;
        QRect workArea;
        bool primary = false;

        bool operator==(const Monitor&) const = default;
    };

    // The program's one watcher, made on first use, gone with the application.
    static ScreenAreas& instance();
    ~ScreenAreas() override;

    QList<Monitor> monitors() const { return m_monitors; }

    // The index of the area that rect overlaps most; -1 when it overlaps none.
    static qsizetype mostOverlapped(const QRect& rect, const QList<QRect>& areas);

    // The index of the area nearest to rect: the one it overlaps most, else
    // the one whose centre is closest to rect's. -1 when there are no areas.
    static qsizetype nearest(const QRect& rect, const QList<QRect>& areas);

    // The monitor nearest to rect by the same rule; nullptr only when there
    // is no monitor.
    static const Monitor* nearest(const QRect& rect, const QList<Monitor>& monitors);

    // The primary monitor; the first when none is, nullptr when there is none.
    static const Monitor* primary(const QList<Monitor>& monitors);

    // The top-left corner of the primary monitor: the origin of the places
    // the windows were designed at. The desktop's corner without monitors.
    static QPoint origin(const QList<Monitor>& monitors);

    // Whether every pixel of rect lies on one monitor or another.
    static bool liesOnMonitors(const QRect& rect, const QList<Monitor>& monitors);

    // rect where it is when it lies wholly on the monitors, else moved
    // inside the work area of the monitor nearest to it.
    static QRect keptOnMonitors(const QRect& rect, const QList<Monitor>& monitors);

    // rect moved, not resized, so that it lies inside area; where it is
    // larger than area, its top and left edges stay inside, so its top-left
    // corner is seen.
    static QRect keepInside(QRect rect, const QRect& area);

    // What is left of a monitor once every reserved area that lies on it is
    // cut from the edge it stands at. The monitor is given as Qt gives it,
    // in device-independent pixels, with ratio the device pixels for one of
    // them; reserved areas are in device pixels. The two agree at the
    // monitor's top-left corner, where Qt anchors its scaling.
    static QRect workArea(const QRect& monitor, qreal ratio,
                          const QList<X11Struts::Reserved>& reserved);

    // The part of the desktop's work area (in device pixels) that lies on the
    // monitor, with the same mapping; the whole monitor when they do not meet.
    static QRect workArea(const QRect& monitor, qreal ratio, const QRect& desktopWorkArea);

signals:
    // Monitors were added, removed, moved or resized. (A work area that
    // changes alone moves no window: a panel that comes pushes nothing aside.)
    void monitorsChanged();

private:
    ScreenAreas();
    void watchScreen(QScreen* screen);
    void watchPanels();
    void update();

    QList<Monitor> m_monitors;
    std::unique_ptr<X11Struts> m_struts;
};
