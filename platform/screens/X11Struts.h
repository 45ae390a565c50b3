#pragma once

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QObject>
#include <QRect>
#include <QSet>
#include <QSize>

#include <memory>
#include <optional>

// What the window manager and the panels of an X11 desktop publish about the
// room they take: the areas that panels and docks reserve, and the desktop's
// work area. Read on the X connection Qt opened, and read again only when
// one of them announces a change (a property of the root window or of a
// panel), so that a desktop at rest costs nothing.
class X11Struts : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    // An area that a panel or dock reserves along one edge of the screen.
    enum class Edge
    {
        Left,
        Right,
        Top,
        Bottom,
    };
    struct Reserved
    {
        Edge edge;
        QRect area;

        bool operator==(const Reserved&) const = default;
    };

    // The areas a window reserves, from its _NET_WM_STRUT_PARTIAL (twelve
    // values) or _NET_WM_STRUT (four, each the whole length of its edge),
    // on a screen of this size. Values that make no area are left out.
    static QList<Reserved> reservedAreas(const QList<quint32>& strut, const QSize& screen);

    // Null off X11.
    static std::unique_ptr<X11Struts> create();
    ~X11Struts() override;

    // Every area reserved by a window that is on screen, in device pixels.
    QList<Reserved> reserved() const;
    // The work area of the current desktop, when the window manager publishes one.
    std::optional<QRect> desktopWorkArea() const { return m_desktopWorkArea; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void changed();

private:
    X11Struts(void* connection, quint32 root);
    void scheduleRead();
    void read();
    void readDesktopWorkArea();
    QList<quint32> windows() const;

    void* m_connection;
    quint32 m_root;
    QHash<quint32, QList<Reserved>> m_reserved;
    // Windows whose property changes reach the program.
    QSet<quint32> m_watched;
    std::optional<QRect> m_desktopWorkArea;
    bool m_readPending = false;
};
