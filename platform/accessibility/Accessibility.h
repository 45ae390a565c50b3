#pragma once

#include <QAccessible>
#include <QHash>
#include <QObject>
#include <QString>

class AtSpiBus;
class QWidget;

// What a screen reader is told about the program's windows, where Qt 6.4's
// own accessibility gets it wrong. One object for the program's run, made
// after the application object and before the first window:
//
//  - a plain QWidget window is exposed as a frame (Qt: a filler, which
//    screen readers do not take for a window with a title);
//  - the classes named in `roles` get those roles (Qt gives a QFrame the
//    role of a frame, whatever it holds);
//  - single-line edits report their whole text as one run of attributes
//    (see AccessibleLineEdit);
//  - name and description changes are sent with the new text, and a
//    window's activation only when it changes (see the source).
class Accessibility : public QObject
{
    Q_OBJECT
public:
    explicit Accessibility(QHash<QString, QAccessible::Role> roles, QObject* parent = nullptr);
    ~Accessibility() override;

    // Tells a screen reader that `notification`, a window with the role
    // QAccessible::Notification, shows what it has to say. Qt's own showing
    // event for such a window is held back: show() sends it before whoever
    // shows the window has filled it.
    static void announce(QWidget* notification);

private:
    static QAccessibleInterface* createInterface(const QString& className, QObject* object);
    static void update(QAccessibleEvent* event);
    bool handle(QAccessibleEvent* event);

    QHash<QString, QAccessible::Role> m_roles;
    AtSpiBus* m_bus = nullptr;
};
