/*
 * Reads from the X server the areas that panels reserve along the screen's edges, and the current
 * desktop's work area, and reports any change of either through changed. read lists the managed
 * windows and the root's children, sends every per-window request before collecting replies, and
 * turns each viewable window's strut into rectangles with reservedAreas. The native event filter
 * watches the root and the windows found with a strut for property, map, unmap, destroy and root
 * configure events. For each burst of events it queues one read.
 */
#include "X11Struts.h"

#include "Xcb.h"

#include <QCoreApplication>
#include <cstring>
#include <iterator>
#include <utility>

namespace {

xcb_connection_t* asConnection(void* c)
{
    // The connection is held as void* in the class; this gives it back its xcb type.
    return static_cast<xcb_connection_t*>(c);
}

// XCB_ATOM_NONE stands for a name the server did not intern.
struct Atoms
{
    xcb_atom_t clientList = XCB_ATOM_NONE;
    xcb_atom_t workArea = XCB_ATOM_NONE;
    xcb_atom_t currentDesktop = XCB_ATOM_NONE;
    xcb_atom_t strut = XCB_ATOM_NONE;
    xcb_atom_t strutPartial = XCB_ATOM_NONE;
};

const Atoms& atoms(xcb_connection_t* c)
{
    // Interned once per process from the first connection passed in, since the static is
    // initialised once. All five requests go out before any reply is awaited, so their round trips
    // overlap.
    static const Atoms known = [c] {
        const char* names[] = {"_NET_CLIENT_LIST", "_NET_WORKAREA", "_NET_CURRENT_DESKTOP",
                               "_NET_WM_STRUT", "_NET_WM_STRUT_PARTIAL"};
        xcb_intern_atom_cookie_t cookies[std::size(names)];
        for (size_t i = 0; i < std::size(names); ++i)
            cookies[i] = xcb_intern_atom(c, 0, uint16_t(std::strlen(names[i])), names[i]);
        xcb_atom_t values[std::size(names)];
        for (size_t i = 0; i < std::size(names); ++i) {
            const XcbReply<xcb_intern_atom_reply_t> reply(
                xcb_intern_atom_reply(c, cookies[i], nullptr));
            values[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        }
        return Atoms{values[0], values[1], values[2], values[3], values[4]};
    }();
    return known;
}

xcb_get_property_cookie_t askCardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom,
                                       uint32_t count)
{
    // Asks for up to count 32-bit values of type CARDINAL from offset 0; the length is in 32-bit
    // units, and delete is 0, so the property stays.
    return xcb_get_property(c, 0, window, atom, XCB_ATOM_CARDINAL, 0, count);
}

template <typename T>
QList<T> values32(xcb_connection_t* c, xcb_get_property_cookie_t cookie, xcb_atom_t type)
{
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
    QList<T> values;
    // A missing property, or one of another type or format, gives an empty list, which callers
    // treat as absent.
    if (!reply || reply->type != type || reply->format != 32)
        return values;
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // The value length comes in bytes, four per 32-bit value.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
        values.append(T(data[i]));
    return values;
}

// Adds mask to what the program hears from window, keeping what Qt or
// another part of the program asked for there: a window holds one mask for
// each client, and setting it replaces it. A window that is gone by then is
// no error worth reporting.
void listen(xcb_connection_t* c, xcb_window_t window, uint32_t current, uint32_t mask)
{
    // Nothing is sent when the current mask already holds every bit asked for.
    if ((current & mask) == mask)
        return;
    const uint32_t combined = current | mask;
    const xcb_void_cookie_t cookie =
        xcb_change_window_attributes_checked(c, window, XCB_CW_EVENT_MASK, &combined);
    // Any error from the checked request is discarded instead of reaching the event loop.
    xcb_discard_reply(c, cookie.sequence);
}

} // namespace

std::unique_ptr<X11Struts> X11Struts::create()
{
    xcb_connection_t* c = xcbConnection();
    // Without an X connection there is no reader, and ScreenAreas keeps Qt's work areas.
    if (!c)
        return nullptr;
    const xcb_window_t root = xcbRootWindow(c);
    if (root == XCB_WINDOW_NONE)
        return nullptr;
    return std::unique_ptr<X11Struts>(new X11Struts(c, root));
}

X11Struts::X11Struts(void* connection, quint32 root)
    : m_connection(connection)
    , m_root(root)
{
    xcb_connection_t* c = asConnection(m_connection);
    // Interns the atoms now, before the event filter compares incoming events against them.
    atoms(c);
    // Qt listens to the root's properties for its own work area; should it
    // not, the changes announced there would never come.
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr));
    if (attributes)
        listen(c, root, attributes->your_event_mask, XCB_EVENT_MASK_PROPERTY_CHANGE);
    QCoreApplication::instance()->installNativeEventFilter(this);
    // The first read happens before any slot can be connected, so ScreenAreas calls update itself
    // after connecting.
    read();
}

X11Struts::~X11Struts()
{
    // The application may already be gone at destruction; then there is no filter list to leave.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

QList<X11Struts::Reserved> X11Struts::reservedAreas(const QList<quint32>& strut,
                                                    const QSize& screen)
{
    // Fewer than four values is no strut at all.
    if (strut.size() < 4)
        return {};
    // Without the ranges of _NET_WM_STRUT_PARTIAL, each edge's whole length.
    const auto value = [&](int i, qint64 whole) {
        // With twelve values, entries 4 to 11 are start and end pairs along the left, right, top
        // and bottom edges; with four, each edge is taken whole.
        return strut.size() >= 12 ? strut.at(i) : whole;
    };
    const qint64 w = screen.width();
    const qint64 h = screen.height();
    // Each range runs from its start to its end, both included; ranges and
    // widths are cut to the screen, so no nonsense reaches a rectangle.
    const auto span = [](qint64 start, qint64 end, qint64 length) -> std::pair<int, int> {
        // Example: on a 1080-high screen, range 100..2000 becomes start 100 and length 980, rows
        // 100 to 1079. An end below the start gives a length of zero or less, which add drops.
        start = qBound<qint64>(0, start, length);
        // With an unknown root size (0x0), both bounds collapse to start 0 and end -1, so every
        // length is 0 and nothing is reserved.
        end = qBound<qint64>(-1, end, length - 1);
        return {int(start), int(end - start + 1)};
    };
    QList<Reserved> areas;
    const auto add = [&](Edge edge, qint64 thickness, qint64 start, qint64 end) {
        const bool across = edge == Edge::Top || edge == Edge::Bottom;
        // Thickness is capped at the screen's size across the edge, so one panel covers at most
        // the whole screen.
        const qint64 depth = qMin<qint64>(thickness, across ? h : w);
        const auto [from, length] = span(start, end, across ? w : h);
        if (depth <= 0 || length <= 0)
            return;
        const int d = int(depth);
        QRect area;
        switch (edge) {
        case Edge::Left:
            area = QRect(0, from, d, length);
            break;
        case Edge::Right:
            // Right and bottom areas are measured back from the far edge: a 30-pixel right strut
            // on a 1920-wide screen covers x 1890 to 1919.
            area = QRect(int(w) - d, from, d, length);
            break;
        case Edge::Top:
            area = QRect(from, 0, length, d);
            break;
        case Edge::Bottom:
            area = QRect(from, int(h) - d, length, d);
            break;
        }
        areas.append({edge, area});
    };
    // Values 0 to 3 are the left, right, top and bottom thicknesses, in that order.
    add(Edge::Left, strut.at(0), value(4, 0), value(5, h - 1));
    add(Edge::Right, strut.at(1), value(6, 0), value(7, h - 1));
    add(Edge::Top, strut.at(2), value(8, 0), value(9, w - 1));
    add(Edge::Bottom, strut.at(3), value(10, 0), value(11, w - 1));
    return areas;
}

QList<X11Struts::Reserved> X11Struts::reserved() const
{
    QList<Reserved> all;
    // Areas are joined in hash order; the order carries no meaning, since workArea only takes
    // maxima and minima.
    for (const auto& areas : m_reserved)
        all += areas;
    return all;
}

QList<quint32> X11Struts::windows() const
{
    // The managed windows, where panels usually are (openbox lists tint2's
    // panel there), and the windows straight on the root, where a panel
    // that no window manager manages stands. The root's other children are
    // mostly frames of managed windows; they reserve nothing.
    xcb_connection_t* c = asConnection(m_connection);
    const auto listCookie =
        xcb_get_property(c, 0, m_root, atoms(c).clientList, XCB_ATOM_WINDOW, 0, 4096);
    // The tree request goes out before the client list's reply is read, so both are in flight at
    // once.
    const auto treeCookie = xcb_query_tree(c, m_root);
    QList<quint32> windows = values32<quint32>(c, listCookie, XCB_ATOM_WINDOW);
    const XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, treeCookie, nullptr));
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        // Children already in the client list are skipped, so no window is asked about twice.
        const QSet<quint32> managed(windows.cbegin(), windows.cend());
        for (int i = 0; i < count; ++i) {
            if (!managed.contains(children[i]))
                windows.append(children[i]);
        }
    }
    return windows;
}

void X11Struts::read()
{
    xcb_connection_t* c = asConnection(m_connection);
    const Atoms& a = atoms(c);
    // The root geometry request goes out first, but its reply is read only after every per-window
    // request has been sent.
    const auto rootGeometryCookie = xcb_get_geometry(c, m_root);
    const QList<quint32> candidates = windows();

    struct Asked
    {
        quint32 window;
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_property_cookie_t partial;
        xcb_get_property_cookie_t full;
    };
    QList<Asked> asked;
    asked.reserve(candidates.size());
    for (quint32 window : candidates) {
        // Three requests per window go out now and are answered later: attributes, the 12-value
        // partial strut and the 4-value full strut.
        asked.append({window, xcb_get_window_attributes(c, window),
                      askCardinals(c, window, a.strutPartial, 12),
                      askCardinals(c, window, a.strut, 4)});
    }
    const XcbReply<xcb_get_geometry_reply_t> rootGeometry(
        xcb_get_geometry_reply(c, rootGeometryCookie, nullptr));
    const QSize screen = rootGeometry ? QSize(rootGeometry->width, rootGeometry->height) : QSize();

    QHash<quint32, QList<Reserved>> reserved;
    QSet<quint32> watched;
    for (const Asked& ask : asked) {
        const XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, ask.attributes, nullptr));
        QList<quint32> strut = values32<quint32>(c, ask.partial, XCB_ATOM_CARDINAL);
        // The partial strut is preferred. Only when it has fewer than 12 values is the full strut
        // read; otherwise that reply is discarded so it does not linger in the connection.
        if (strut.size() < 12)
            strut = values32<quint32>(c, ask.full, XCB_ATOM_CARDINAL);
        else
            xcb_discard_reply(c, ask.full.sequence);
        // A window without attributes, gone since it was listed, or without a strut is neither
        // watched nor counted.
        if (!attributes || strut.size() < 4)
            continue;
        // A panel says when it reserves more or less, and goes away with
        // its window; a hidden one reserves nothing until shown again.
        listen(c, ask.window, attributes->your_event_mask,
               XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        // A hidden panel is still watched, so its MapNotify later brings its areas back.
        watched.insert(ask.window);
        if (attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            reserved.insert(ask.window, reservedAreas(strut, screen));
    }
    // Sends the event mask changes made by listen now, rather than waiting for a later request to
    // push them out.
    xcb_flush(c);
    // The watched set is replaced whole, so windows that lost their strut or vanished stop
    // triggering reads.
    m_watched = watched;

    const std::optional<QRect> before = m_desktopWorkArea;
    readDesktopWorkArea();
    // changed fires only when the reserved areas or the desktop work area differ from the last
    // read, so events on an unchanged desktop cause no update.
    if (reserved != m_reserved || before != m_desktopWorkArea) {
        m_reserved = reserved;
        emit changed();
    }
}

void X11Struts::readDesktopWorkArea()
{
    xcb_connection_t* c = asConnection(m_connection);
    const Atoms& a = atoms(c);
    // _NET_WORKAREA holds four values per desktop; up to 64 desktops are read.
    const auto areaCookie = askCardinals(c, m_root, a.workArea, 4 * 64);
    const auto desktopCookie = askCardinals(c, m_root, a.currentDesktop, 1);
    const QList<quint32> areas = values32<quint32>(c, areaCookie, XCB_ATOM_CARDINAL);
    const QList<quint32> desktop = values32<quint32>(c, desktopCookie, XCB_ATOM_CARDINAL);
    // Example: current desktop 2 selects values 8 to 11. A missing desktop number, or one past the
    // list, falls back to the first desktop's entry.
    qsizetype index = desktop.isEmpty() ? 0 : qsizetype(desktop.constFirst()) * 4;
    if (index + 4 > areas.size())
        index = 0;
    m_desktopWorkArea.reset();
    if (areas.size() >= 4) {
        const QRect area(int(areas.at(index)), int(areas.at(index + 1)), int(areas.at(index + 2)),
                         int(areas.at(index + 3)));
        // A zero or negative width or height leaves the desktop work area unset.
        if (area.isValid())
            m_desktopWorkArea = area;
    }
}

void X11Struts::scheduleRead()
{
    // Several announcements of one change, read once.
    if (m_readPending)
        return;
    // The flag is cleared inside the queued call before reading, so an event that arrives during
    // the read queues another.
    m_readPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_readPending = false;
            read();
        },
        Qt::QueuedConnection);
}

bool X11Struts::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result)
{
    Q_UNUSED(result);
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const Atoms& a = atoms(asConnection(m_connection));
    // The top bit marks an event sent by another client; masking it lets such events count too.
    switch (event->response_type & ~0x80) {
    case XCB_PROPERTY_NOTIFY: {
        const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (property->window == m_root) {
            // On the root, a new client list can add or remove a panel, and the work area or
            // current desktop decides which _NET_WORKAREA entry applies.
            if (property->atom == a.clientList || property->atom == a.workArea
                || property->atom == a.currentDesktop)
                scheduleRead();
        } else if (m_watched.contains(property->window)
                   && (property->atom == a.strut || property->atom == a.strutPartial)) {
            // Strut changes count only from windows found with a strut at the last read.
            scheduleRead();
        }
        break;
    }
    case XCB_MAP_NOTIFY:
        if (m_watched.contains(reinterpret_cast<const xcb_map_notify_event_t*>(event)->window))
            scheduleRead();
        break;
    case XCB_UNMAP_NOTIFY:
        if (m_watched.contains(reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window))
            scheduleRead();
        break;
    case XCB_DESTROY_NOTIFY:
        if (m_watched.contains(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window))
            scheduleRead();
        break;
    case XCB_CONFIGURE_NOTIFY:
        // The screen grew or shrank: the reserved areas stand at its edges.
        if (reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window == m_root)
            scheduleRead();
        break;
    default:
        break;
    }
    // Returning false leaves every event for Qt to handle as well.
    return false;
}
