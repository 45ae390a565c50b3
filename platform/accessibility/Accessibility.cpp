#include "Accessibility.h"

#include "AccessibleLineEdit.h"
#include "AtSpiBus.h"

#include <QAccessibleWidget>
#include <QLineEdit>
#include <QWidget>

namespace {
Accessibility* current = nullptr;

// A notification goes away at a click; its press action does the same for a
// screen reader, and wherever no pointer can click (a compositor that only
// the accessibility interface drives).
class AccessibleNotification : public QAccessibleWidget
{
public:
    explicit AccessibleNotification(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Notification)
    {
    }

    QStringList actionNames() const override
    {
        return QAccessibleWidget::actionNames() << pressAction();
    }

    void doAction(const QString& actionName) override
    {
        if (actionName == pressAction())
            widget()->close();
        else
            QAccessibleWidget::doAction(actionName);
    }
};
} // namespace

Accessibility::Accessibility(QHash<QString, QAccessible::Role> roles, QObject* parent)
    : QObject(parent)
    , m_roles(std::move(roles))
    , m_bus(new AtSpiBus(this))
{
    current = this;
    QAccessible::installFactory(createInterface);
    QAccessible::installUpdateHandler(update);
}

Accessibility::~Accessibility()
{
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::removeFactory(createInterface);
    current = nullptr;
}

QAccessibleInterface* Accessibility::createInterface(const QString& className, QObject* object)
{
    if (!current || !object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (const auto role = current->m_roles.constFind(className); role != current->m_roles.cend()) {
        if (*role == QAccessible::Notification)
            return new AccessibleNotification(widget);
        return new QAccessibleWidget(widget, *role);
    }
    // A spin box speaks for its own edit, as in Qt.
    if (className == QLatin1String("QLineEdit")
        && widget->objectName() != QLatin1String("qt_spinbox_lineedit"))
        return new AccessibleLineEdit(static_cast<QLineEdit*>(widget));
    // Qt gives a window made of a plain QWidget the role of its client area.
    if (className == QLatin1String("QWidget") && widget->isWindow())
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

namespace {
// Hands an event to Qt's own bridge, past the handler below.
void forward(QAccessibleEvent* event)
{
    const QAccessible::UpdateHandler handler = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(handler);
}
} // namespace

void Accessibility::update(QAccessibleEvent* event)
{
    if (current && QAccessible::isActive() && current->handle(event))
        return;
    forward(event);
}

bool Accessibility::handle(QAccessibleEvent* event)
{
    QAccessibleInterface* iface = event->accessibleInterface();
    if (!iface || !iface->isValid())
        return false;
    switch (event->type()) {
    // Qt 6.4's bridge sends a name or description change with the changed
    // object where the new text belongs: a screen reader then has nothing to
    // speak, and its cached name of the object stays stale.
    case QAccessible::NameChanged:
        return m_bus->sendPropertyChange(iface, QStringLiteral("accessible-name"),
                                         iface->text(QAccessible::Name));
    case QAccessible::DescriptionChanged:
        return m_bus->sendPropertyChange(iface, QStringLiteral("accessible-description"),
                                         iface->text(QAccessible::Description));
    case QAccessible::ObjectShow:
        // show() sends it before the notification is filled; announce() sends
        // it once it is.
        return iface->role() == QAccessible::Notification;
    case QAccessible::StateChanged:
        // Qt 6.4 sends it whenever a window gains or loses the input focus,
        // also to and from its own pop-up menus, and its bridge reads the
        // window's activation at that moment: it announces the window
        // inactive as it is activated, and active anew as a menu opens, when
        // a screen reader breaks off the menu's item to speak the title. The
        // bridge announces each true change of activation on its own.
        return static_cast<QAccessibleStateChangeEvent*>(event)->changedStates().active
               && iface->role() == QAccessible::Window;
    default:
        return false;
    }
}

void Accessibility::announce(QWidget* notification)
{
    if (!current || !QAccessible::isActive())
        return;
    QAccessibleEvent event(notification, QAccessible::ObjectShow);
    forward(&event);
}
