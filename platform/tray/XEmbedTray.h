#pragma once

#include <QAbstractNativeEventFilter>
#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>
#include <QWidget>

// The X11 system tray of the screen (tint2, trayer, a panel's notification
// area): whether one holds the tray selection, as the freedesktop.org System
// Tray Protocol defines it, and when one comes or goes. Only on X11.
class X11SystemTray : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit X11SystemTray(QObject* parent = nullptr);
    ~X11SystemTray() override;

    static bool supported();

    bool present() const { return m_tray != 0; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    // A tray took the selection (a panel started or restarted), or the tray
    // holding it went away.
    void changed();

private:
    void lookUp();

    quint32 m_selection = 0;
    quint32 m_manager = 0;
    quint32 m_tray = 0;
};

// The program's icon docked in the X11 system tray through XEmbed: a small
// window of its own that the tray embeds, painting the icon, showing the tip
// and reporting the mouse buttons pressed on it.
//
// Create it only while a tray is present; a tray that goes away takes the
// window with it, so a new tray needs a new icon.
//
// Asking a tray to dock the icon is no proof that it is shown: a tray may
// hold the selection and never embed anything (a panel hung or still
// starting). The icon counts as docked from the moment the tray takes its
// window into its own, until the window is back on the root or gone.
class XEmbedTrayIcon : public QWidget, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    XEmbedTrayIcon(const QIcon& icon, const QString& tip);
    ~XEmbedTrayIcon() override;

    void setIcon(const QIcon& icon);
    QIcon icon() const { return m_icon; }

    bool isDocked() const { return m_docked; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    // Trigger for a left press, DoubleClick, Context for a right press,
    // MiddleClick, at the pointer's screen position.
    void activated(QSystemTrayIcon::ActivationReason reason, const QPoint& screenPos);
    // isDocked() changed.
    void dockedChanged(bool docked);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setDocked(bool docked);

    QIcon m_icon;
    quint32 m_root = 0;
    bool m_docked = false;
};
