#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

class QWidget;

// The program's icon in the desktop's notification area, with its tip and
// its menu, over QSystemTrayIcon.
//
// It offers what the main window relies on: add, change and delete the icon
// with its picture and tip; report a left double-click and a right-button
// press at a screen point; open the menu at a point. When the tray host goes
// away and comes back (a panel restart), or only appears after the program
// started, the icon is added again by itself. With no host at all the
// program simply has no icon.
class TCoolTrayIcon : public QObject
{
    Q_OBJECT
public:
    // What a click reported by the tray host means to the program.
    enum class Action
    {
        None,
        DoubleClick,
        Menu,
    };

    // Owned by the window it belongs to, never by the application object:
    // the icon then goes before the application does.
    explicit TCoolTrayIcon(QWidget* owner);
    ~TCoolTrayIcon() override;

    void setHint(const QString& hint);
    QString hint() const { return m_hint; }
    void setShowHint(bool show);
    bool showHint() const { return m_showHint; }
    void setIcon(const QIcon& icon);
    QIcon icon() const { return m_icon; }

    // Adds the icon to the notification area, or deletes it from there.
    void setIconVisible(bool visible);
    bool iconVisible() const { return m_iconVisible; }

    // The menu the right button opens. Not owned.
    void setPopupMenu(QMenu* menu);
    QMenu* popupMenu() const { return m_menu; }

    // Opens the menu at a screen point, its first enabled item highlighted.
    // It closes on a choice (made with the left button or Enter) or on Esc.
    void popupMenuAt(const QPoint& screenPos);

    // The tip shown for a hint: the hint cut to at most 127 bytes of UTF-8
    // at a character boundary; nothing when tips are off.
    static QString tipFor(const QString& hint, bool showHint);

    // What an activation means. Hosts speaking XEmbed report a left press as
    // Trigger and a double-click as Trigger then DoubleClick, so a Trigger
    // alone is a single click and does nothing; StatusNotifierItem hosts
    // (KDE, GNOME with the AppIndicator extension) never report a
    // double-click, and their activation stands in for it.
    static Action actionFor(QSystemTrayIcon::ActivationReason reason, bool hostReportsDoubleClicks);

    QSystemTrayIcon* systemTrayIcon() const { return m_tray; }

signals:
    // A left double-click on the icon, at the pointer's screen position.
    void doubleClicked(const QPoint& screenPos);
    // A mouse button went down on the icon (the menu opens right after).
    void mousePressed(Qt::MouseButton button, const QPoint& screenPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    void updateTip();

    QSystemTrayIcon* m_tray = nullptr;
    QPointer<QMenu> m_menu;
    QString m_hint;
    QIcon m_icon;
    bool m_showHint = true;
    bool m_iconVisible = false;
};
