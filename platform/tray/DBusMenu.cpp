/*
 * Offers a QMenu's actions over com.canonical.dbusmenu as one flat level under the root entry 0,
 * each action's id being its 1-based place in the menu's action list. Every property query builds
 * an entry's full map in properties() and then cuts it to the asked names with filtered();
 * GetProperty falls back on defaultProperty() for names the entry does not set. Host clicks go
 * through handleEvent(), which triggers the action only after the reply has gone. The event filter
 * on the menu folds bursts of action changes into one queued LayoutUpdated with a raised revision,
 * and that revision is what GetLayout hands back.
 */
#include "DBusMenu.h"

#include <QAction>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>

namespace {
const QString ChildrenDisplay = QStringLiteral("children-display");
const QString Label = QStringLiteral("label");
const QString Enabled = QStringLiteral("enabled");
const QString Visible = QStringLiteral("visible");
const QString Type = QStringLiteral("type");

// An empty name list means every property; otherwise only the named keys stay. The map comes by
// value, so the caller's map is left as it was.
QVariantMap filtered(QVariantMap properties, const QStringList& names)
{
    if (names.isEmpty())
        return properties;
    for (auto it = properties.begin(); it != properties.end();) {
        if (names.contains(it.key()))
            ++it;
        else
            it = properties.erase(it);
    }
    return properties;
}
} // namespace

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayout& layout)
{
    argument.beginStructure();
    argument << layout.id << layout.properties;
    // The children go out as an array of variants (av), each wrapping a nested layout structure,
    // so the element type is QDBusVariant.
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    for (const DBusMenuLayout& child : layout.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayout& layout)
{
    argument.beginStructure();
    argument >> layout.id >> layout.properties;
    layout.children.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        DBusMenuLayout entry;
        // A child arrives as a variant holding a QDBusArgument, which is read back into a layout
        // recursively.
        child.variant().value<QDBusArgument>() >> entry;
        layout.children.append(entry);
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemProperties& item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemProperties& item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event)
{
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event)
{
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

void registerDBusMenuTypes()
{
    // A function-local static is initialised once, so every later call only reads the flag.
    static const bool registered = [] {
        qDBusRegisterMetaType<DBusMenuLayout>();
        qDBusRegisterMetaType<DBusMenuItemProperties>();
        qDBusRegisterMetaType<QList<DBusMenuItemProperties>>();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<QList<DBusMenuEvent>>();
        qDBusRegisterMetaType<QList<QStringList>>();
        return true;
    }();
    Q_UNUSED(registered);
}

DBusMenu::DBusMenu(QMenu* menu, DBusMenuObject* object)
    : QDBusAbstractAdaptor(object)
    , m_object(object)
    , m_menu(menu)
{
    registerDBusMenuTypes();
    if (m_menu)
        m_menu->installEventFilter(this);
}

QString DBusMenu::textDirection() const
{
    return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl")
                                                                 : QStringLiteral("ltr");
}

QString DBusMenu::label(const QString& actionText)
{
    QString result;
    result.reserve(actionText.size());
    // Worked through: "&File" gives "_File", "a_b" gives "a__b", "Save && Quit" gives "Save &
    // Quit", and an "&" at the very end is dropped.
    for (qsizetype i = 0; i < actionText.size(); ++i) {
        const QChar c = actionText.at(i);
        if (c == QLatin1Char('_')) {
            result += QLatin1String("__");
        } else if (c == QLatin1Char('&')) {
            if (i + 1 < actionText.size() && actionText.at(i + 1) == QLatin1Char('&')) {
                result += QLatin1Char('&');
                ++i;
            } else if (i + 1 < actionText.size()) {
                result += QLatin1Char('_');
            }
        } else {
            result += c;
        }
    }
    return result;
}

QAction* DBusMenu::action(int id) const
{
    if (!m_menu || id < 1)
        return nullptr;
    const QList<QAction*> actions = m_menu->actions();
    // Id 1 is actions[0]. Separators and hidden actions keep their places, so ids follow positions
    // exactly; id 0, negative ids and ids past the end give null.
    return id <= actions.size() ? actions.at(id - 1) : nullptr;
}

bool DBusMenu::isKnown(int id) const
{
    // The root id 0 counts as known even with no menu, and even though it has no action behind it.
    return id == 0 || action(id);
}

QVariantMap DBusMenu::properties(int id, const QStringList& names) const
{
    QVariantMap all;
    if (id == 0) {
        // The root sets only children-display, which marks it as having entries below it.
        all.insert(ChildrenDisplay, QStringLiteral("submenu"));
    } else if (const QAction* a = action(id)) {
        // A separator reports its type but no label or enabled state; visibility is reported for
        // both kinds of entry.
        if (a->isSeparator()) {
            all.insert(Type, QStringLiteral("separator"));
        } else {
            all.insert(Label, label(a->text()));
            all.insert(Enabled, a->isEnabled());
        }
        all.insert(Visible, a->isVisible());
    }
    return filtered(all, names);
}

QVariant DBusMenu::defaultProperty(const QString& name)
{
    static const QVariantMap defaults{
        {Type, QStringLiteral("standard")},
        {Label, QString()},
        {Enabled, true},
        {Visible, true},
        {QStringLiteral("icon-name"), QString()},
        {QStringLiteral("icon-data"), QByteArray()},
        {QStringLiteral("shortcut"), QVariant::fromValue(QList<QStringList>())},
        {QStringLiteral("toggle-type"), QString()},
        {QStringLiteral("toggle-state"), -1},
        {ChildrenDisplay, QString()},
        {QStringLiteral("disposition"), QStringLiteral("normal")},
        {QStringLiteral("accessible-desc"), QString()},
    };
    // A name missing from the table gives an invalid QVariant, which GetProperty turns into an
    // error.
    return defaults.value(name);
}

void DBusMenu::sendError(const QString& message)
{
    // Called directly (not over the bus) there is no one to answer.
    if (m_object->calledFromDBus())
        m_object->sendErrorReply(QDBusError::InvalidArgs, message);
}

void DBusMenu::sendUnknownIdError(int id)
{
    sendError(QStringLiteral("No menu item %1").arg(id));
}

uint DBusMenu::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                         DBusMenuLayout& layout)
{
    if (!isKnown(parentId)) {
        sendUnknownIdError(parentId);
        // After an error the layout argument is left untouched and only the current revision comes
        // back.
        return m_revision;
    }
    // The root's entries have no depth of their own, so any depth other than 0 lists all of them.
    layout = DBusMenuLayout{parentId, properties(parentId, propertyNames), {}};
    // The menu is flat: only the root has entries below it.
    if (parentId == 0 && recursionDepth != 0 && m_menu) {
        for (int id = 1; id <= m_menu->actions().size(); ++id)
            layout.children.append({id, properties(id, propertyNames), {}});
    }
    return m_revision;
}

QList<DBusMenuItemProperties> DBusMenu::GetGroupProperties(const QList<int>& ids,
                                                           const QStringList& propertyNames)
{
    QList<DBusMenuItemProperties> result;
    for (int id : ids) {
        // Ids that are not known are skipped, with no error for them.
        if (isKnown(id))
            result.append({id, properties(id, propertyNames)});
    }
    return result;
}

QDBusVariant DBusMenu::GetProperty(int id, const QString& name)
{
    // Never an empty variant, even after an error: the bus cannot send one,
    // and the caller would get no answer at all and wait for its timeout.
    if (!isKnown(id)) {
        sendUnknownIdError(id);
        return QDBusVariant(QString());
    }
    // The entry's map is cut down to the single name; a property it does not set, such as a
    // separator's label, falls through to the interface's default.
    QVariant value = properties(id, {name}).value(name);
    if (!value.isValid())
        value = defaultProperty(name);
    if (!value.isValid()) {
        // The name is cut to 100 characters so that a long name cannot make the error message
        // long.
        sendError(QStringLiteral("No property %1").arg(name.left(100)));
        return QDBusVariant(QString());
    }
    return QDBusVariant(value);
}

bool DBusMenu::handleEvent(int id, const QString& eventId)
{
    QAction* a = action(id);
    // The root id passes this check with a null action, so an event on it is accepted and does
    // nothing.
    if (!isKnown(id))
        return false;
    if (a && eventId == QLatin1String("clicked") && a->isEnabled() && a->isVisible()
        && !a->isSeparator()) {
        // After the host has its reply: the action may end the program.
        QMetaObject::invokeMethod(a, &QAction::trigger, Qt::QueuedConnection);
    }
    return true;
}

void DBusMenu::Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp)
{
    Q_UNUSED(data);
    Q_UNUSED(timestamp);
    // A single event's unknown id becomes a bus error, whereas EventGroup lists such ids in its
    // reply and raises no error.
    if (!handleEvent(id, eventId))
        sendUnknownIdError(id);
}

QList<int> DBusMenu::EventGroup(const QList<DBusMenuEvent>& events)
{
    QList<int> idErrors;
    for (const DBusMenuEvent& event : events) {
        if (!handleEvent(event.id, event.eventId))
            idErrors.append(event.id);
    }
    return idErrors;
}

bool DBusMenu::AboutToShow(int id)
{
    Q_UNUSED(id);
    // The layout only changes when the actions do, and that is announced.
    return false;
}

QList<int> DBusMenu::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors)
{
    // The returned list of ids needing an update is always empty; only the unknown ids are filled
    // in.
    idErrors.clear();
    for (int id : ids) {
        if (!isKnown(id))
            idErrors.append(id);
    }
    return {};
}

bool DBusMenu::eventFilter(QObject* watched, QEvent* event)
{
    // While an announcement is queued, further changes add nothing; the first change after it runs
    // queues the next one.
    if (watched == m_menu
        && (event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionRemoved
            || event->type() == QEvent::ActionChanged)
        && !m_updatePending) {
        // One announcement for a burst of changes.
        m_updatePending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_updatePending = false;
                // The revision starts at 1, so the first announced change is revision 2.
                ++m_revision;
                // Parent 0 tells the host that the whole layout below the root changed.
                emit LayoutUpdated(m_revision, 0);
            },
            Qt::QueuedConnection);
    }
    // The filter never consumes the event: the menu still handles every event itself.
    return QDBusAbstractAdaptor::eventFilter(watched, event);
}
