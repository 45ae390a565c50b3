/*
 * Keeps the list of monitors, each with its geometry, work area and primary flag, for the
 * program's one ScreenAreas object, and provides static rules for placing rectangles on them.
 * update rebuilds the list from Qt's screens. When an X11Struts object exists, update replaces
 * each work area with one computed from it, and it emits monitorsChanged only when a geometry
 * differs. That reader is created by a queued call after the constructor, so start-up placement
 * uses Qt's work areas. DeviceMapping converts between device pixels, in which X11 reports panels,
 * and Qt's device-independent pixels.
 */
#include "ScreenAreas.h"

#include "X11Struts.h"

#include <QGuiApplication>
#include <QPointer>
#include <QRegion>
#include <QScreen>

#include <cmath>
#include <limits>

namespace {

// A reserved area lies on a monitor when they share at least a device pixel
// each way; Qt rounds a monitor's size in its own pixels, so a neighbour's
// area can seem to overlap it by a fraction.
bool meets(const QRectF& a, const QRectF& b)
{
    const QRectF overlap = a.intersected(b);
    // A threshold of 0.75 lets a rounding sliver of a neighbour's area fail while a genuine
    // one-pixel overlap passes.
    return overlap.width() >= 0.75 && overlap.height() >= 0.75;
}

// A rectangle in device pixels, and the monitor's own rectangle in them.
struct DeviceMapping
{
    // The monitor's top-left in Qt's pixels, taken to be its top-left in device pixels as well;
    // all scaling is about this point.
    QPointF origin;
    qreal ratio;

    QRectF monitorInDevicePixels(const QRect& monitor) const
    {
        // Example: a 1920x1080 monitor at (1920,0) with ratio 2 becomes a 3840x2160 device
        // rectangle that still starts at (1920,0).
        return QRectF(origin, QSizeF(monitor.size()) * ratio);
    }
    // The device-independent pixels wholly inside the device rectangle.
    QRect toLogical(const QRectF& device) const
    {
        // Absorbs floating-point error, so an edge that maps exactly onto an integer is not pushed
        // one pixel inward by ceil or floor.
        constexpr qreal slack = 1e-6;
        const auto map = [&](qreal v, qreal o) {
            // Scales a device coordinate about the origin: with origin 1920 and ratio 2, device x
            // 2020 maps to 1920 + 100 / 2 = 1970.
            return o + (v - o) / ratio;
        };
        // Left and top round up while right and bottom round down, so a partly covered logical
        // pixel is left out.
        const int left = int(std::ceil(map(device.left(), origin.x()) - slack));
        const int top = int(std::ceil(map(device.top(), origin.y()) - slack));
        const int right = int(std::floor(map(device.right(), origin.x()) + slack));
        const int bottom = int(std::floor(map(device.bottom(), origin.y()) + slack));
        // right and bottom are exclusive edges here, hence the minus one for QRect's inclusive
        // corner; device 0 to 100 at ratio 1 gives right 99, width 100.
        return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    }
};

} // namespace

ScreenAreas& ScreenAreas::instance()
{
    // QPointer clears itself when the application deletes the watcher, so a later call builds a
    // new one rather than returning a dangling reference.
    static QPointer<ScreenAreas> watcher;
    if (!watcher) {
        watcher = new ScreenAreas;
        watcher->setParent(QCoreApplication::instance());
    }
    return *watcher;
}

ScreenAreas::ScreenAreas()
{
    auto* app = qGuiApp;
    // A new screen needs its own signal connections before the list is rebuilt, or its later
    // geometry changes would go unheard.
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watchScreen(screen);
        update();
    });
    connect(app, &QGuiApplication::screenRemoved, this, &ScreenAreas::update);
    connect(app, &QGuiApplication::primaryScreenChanged, this, &ScreenAreas::update);
    const auto screens = QGuiApplication::screens();
    for (QScreen* screen : screens)
        watchScreen(screen);
    update();
    // The panels are asked for once the event loop runs: the first place
    // asked for, the main window's at start-up, needs the monitors alone, and
    // the window system's answers would hold that window back from the screen.
    // Until then the work areas are Qt's.
    QMetaObject::invokeMethod(this, &ScreenAreas::watchPanels, Qt::QueuedConnection);
}

// When create returns null, m_struts stays empty and Qt's work areas stay in use. Otherwise every
// change it reports triggers an update, and one runs at once to replace Qt's areas.
void ScreenAreas::watchPanels()
{
    m_struts = X11Struts::create();
    if (!m_struts)
        return;
    connect(m_struts.get(), &X11Struts::changed, this, &ScreenAreas::update);
    update();
}

ScreenAreas::~ScreenAreas() = default;

void ScreenAreas::watchScreen(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, &ScreenAreas::update);
    // Qt's work area is the answer only off X11; there it follows the same
    // announcements that X11Struts watches, and would only repeat them.
    connect(screen, &QScreen::availableGeometryChanged, this, [this] {
        if (!m_struts)
            update();
    });
}

void ScreenAreas::update()
{
    QList<Monitor> monitors;
    const QScreen* primary = QGuiApplication::primaryScreen();
    const auto screens = QGuiApplication::screens();
    for (const QScreen* screen : screens) {
        const QRect geometry = screen->geometry();
        QRect area = screen->availableGeometry();
        // With a single screen and a published desktop work area, that area is used; otherwise the
        // strut areas are cut from each monitor.
        if (m_struts) {
            const qreal ratio = screen->devicePixelRatio();
            const std::optional<QRect> desktop = m_struts->desktopWorkArea();
            area = screens.size() == 1 && desktop ? workArea(geometry, ratio, *desktop)
                                                  : workArea(geometry, ratio, m_struts->reserved());
        }
        monitors.append({geometry, area, screen == primary});
    }
    // An unchanged list emits nothing and stores nothing.
    if (monitors == m_monitors)
        return;
    const auto geometries = [](const QList<Monitor>& list) {
        QList<QRect> rects;
        for (const Monitor& monitor : list)
            rects.append(monitor.geometry);
        return rects;
    };
    // Only geometry changes are announced. A changed work area or primary flag is stored without a
    // signal and is seen at the next call to monitors().
    const bool moved = geometries(monitors) != geometries(m_monitors);
    m_monitors = monitors;
    if (moved)
        emit monitorsChanged();
}

qsizetype ScreenAreas::mostOverlapped(const QRect& rect, const QList<QRect>& areas)
{
    qsizetype best = -1;
    qint64 bestOverlap = 0;
    for (qsizetype i = 0; i < areas.size(); ++i) {
        const QRect overlap = rect.intersected(areas.at(i));
        // qint64 keeps the product of two large sides from overflowing. An empty intersection
        // gives zero and never wins the strict comparison, so ties keep the earliest index.
        const qint64 size = qint64(overlap.width()) * overlap.height();
        if (size > bestOverlap) {
            best = i;
            bestOverlap = size;
        }
    }
    return best;
}

qsizetype ScreenAreas::nearest(const QRect& rect, const QList<QRect>& areas)
{
    qsizetype best = mostOverlapped(rect, areas);
    if (best >= 0)
        return best;
    // Reached only when rect overlaps no area; squared distances give the same order as distances,
    // with no square root.
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (qsizetype i = 0; i < areas.size(); ++i) {
        const QPoint d = areas.at(i).center() - rect.center();
        const qint64 distance = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

const ScreenAreas::Monitor* ScreenAreas::nearest(const QRect& rect, const QList<Monitor>& monitors)
{
    QList<QRect> geometries;
    for (const Monitor& monitor : monitors)
        geometries.append(monitor.geometry);
    const qsizetype index = nearest(rect, geometries);
    // The pointer refers into monitors, so it is valid only while that list lives unchanged.
    return index < 0 ? nullptr : &monitors.at(index);
}

const ScreenAreas::Monitor* ScreenAreas::primary(const QList<Monitor>& monitors)
{
    for (const Monitor& monitor : monitors) {
        if (monitor.primary)
            return &monitor;
    }
    return monitors.isEmpty() ? nullptr : &monitors.constFirst();
}

QPoint ScreenAreas::origin(const QList<Monitor>& monitors)
{
    const Monitor* monitor = primary(monitors);
    return monitor ? monitor->geometry.topLeft() : QPoint(0, 0);
}

bool ScreenAreas::liesOnMonitors(const QRect& rect, const QList<Monitor>& monitors)
{
    // Subtracting each monitor leaves the parts of rect on no monitor. An empty rect gives an
    // empty region and so counts as lying on the monitors.
    QRegion uncovered(rect);
    for (const Monitor& monitor : monitors)
        uncovered -= monitor.geometry;
    return uncovered.isEmpty();
}

QRect ScreenAreas::keptOnMonitors(const QRect& rect, const QList<Monitor>& monitors)
{
    if (monitors.isEmpty() || liesOnMonitors(rect, monitors))
        return rect;
    // nearest cannot return null here because monitors is not empty.
    return keepInside(rect, nearest(rect, monitors)->workArea);
}

QRect ScreenAreas::keepInside(QRect rect, const QRect& area)
{
    // The right and bottom edges first, then the left and top.
    if (rect.right() > area.right())
        rect.moveRight(area.right());
    if (rect.bottom() > area.bottom())
        rect.moveBottom(area.bottom());
    // Since left and top are applied last, a rect wider than area ends at area.left() and
    // overflows on the right: width 500 in area 0..299 ends at left 0, right 499.
    if (rect.left() < area.left())
        rect.moveLeft(area.left());
    if (rect.top() < area.top())
        rect.moveTop(area.top());
    return rect;
}

QRect ScreenAreas::workArea(const QRect& monitor, qreal ratio,
                            const QList<X11Struts::Reserved>& reserved)
{
    // A non-positive ratio is taken as 1, so toLogical never divides by zero.
    const DeviceMapping mapping{QPointF(monitor.topLeft()), ratio > 0 ? ratio : 1.0};
    const QRectF whole = mapping.monitorInDevicePixels(monitor);
    qreal left = whole.left();
    qreal top = whole.top();
    qreal right = whole.right();
    qreal bottom = whole.bottom();
    // Each reserved area that meets the monitor can only push its edge inward, so on each edge the
    // deepest panel wins, whatever the order.
    for (const X11Struts::Reserved& r : reserved) {
        const QRectF area(r.area);
        if (!meets(area, whole))
            continue;
        switch (r.edge) {
        case X11Struts::Edge::Left:
            // A left panel over device x 0..99 has right() 100 as an exclusive edge, so the work
            // area starts at 100.
            left = qMax(left, area.right());
            break;
        case X11Struts::Edge::Right:
            right = qMin(right, area.left());
            break;
        case X11Struts::Edge::Top:
            top = qMax(top, area.bottom());
            break;
        case X11Struts::Edge::Bottom:
            bottom = qMin(bottom, area.top());
            break;
        }
    }
    // When panels on opposite sides cross, right falls below left and the rectangle comes out
    // empty, so the fallback below applies.
    const QRect area = mapping.toLogical(QRectF(QPointF(left, top), QPointF(right, bottom)));
    // Panels that leave nothing leave the monitor whole: a window has to go somewhere.
    return area.isEmpty() ? monitor : area;
}

QRect ScreenAreas::workArea(const QRect& monitor, qreal ratio, const QRect& desktopWorkArea)
{
    const DeviceMapping mapping{QPointF(monitor.topLeft()), ratio > 0 ? ratio : 1.0};
    const QRectF whole = mapping.monitorInDevicePixels(monitor);
    // Both rectangles are in device pixels; only the part of the desktop work area on this monitor
    // counts.
    const QRectF shared = whole.intersected(QRectF(desktopWorkArea));
    // A desktop work area on another monitor, or touching this one only by a sliver, leaves the
    // monitor whole.
    if (!meets(shared, whole))
        return monitor;
    const QRect area = mapping.toLogical(shared);
    return area.isEmpty() ? monitor : area;
}
