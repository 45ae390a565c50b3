#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// Keeps the program's single taskbar entry, with the application's title,
// present exactly while one of its windows is visible.
//
// The main window carries the entry while it is shown (minimised included).
// Every other top-level window of the program keeps out of the taskbar
// while the main window is shown and takes the entry while it is hidden, so
// a pop-up that shows while the main window sits in the tray keeps the
// entry until it closes. Restoring such a window from the taskbar brings
// the main window back as well.
class TaskbarEntry : public QObject
{
    Q_OBJECT
public:
    TaskbarEntry(QWidget* mainWindow, const QList<QWidget*>& otherWindows,
                 QObject* parent = nullptr);
    ~TaskbarEntry() override;

    // Another window of the program, made after the main window.
    void addWindow(QWidget* window);

    // Whether the window keeps out of the taskbar now.
    bool skipsTaskbar(const QWidget* window) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(QWidget* window);

    QPointer<QWidget> m_main;
    QList<QPointer<QWidget>> m_others;
    bool m_mainShown = false;
};
