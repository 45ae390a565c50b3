#include "CoolTrayIcon.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QWidget>

namespace {
constexpr qsizetype MaxTipBytes = 127;

qsizetype utf8Length(char32_t codePoint)
{
    if (codePoint < 0x80)
        return 1;
    if (codePoint < 0x800)
        return 2;
    if (codePoint < 0x10000)
        return 3;
    return 4;
}
} // namespace

TCoolTrayIcon::TCoolTrayIcon(QWidget* owner)
    : QObject(owner)
    , m_tray(new QSystemTrayIcon(this))
{
    connect(m_tray, &QSystemTrayIcon::activated, this, &TCoolTrayIcon::onActivated);
}

TCoolTrayIcon::~TCoolTrayIcon()
{
    // Leave the notification area before anything else goes.
    m_tray->hide();
}

void TCoolTrayIcon::setHint(const QString& hint)
{
    m_hint = hint;
    updateTip();
}

void TCoolTrayIcon::setShowHint(bool show)
{
    m_showHint = show;
    updateTip();
}

void TCoolTrayIcon::setIcon(const QIcon& icon)
{
    m_icon = icon;
    m_tray->setIcon(icon);
}

void TCoolTrayIcon::setIconVisible(bool visible)
{
    m_iconVisible = visible;
    if (!visible) {
        m_tray->hide();
        return;
    }
    // On X11 Qt docks the icon as soon as a tray host claims the tray, and
    // again after every restart of the host, so showing it without a host
    // only records the wish. Elsewhere only a StatusNotifierItem host present
    // now can take the icon (Qt decides that once, at start), and asking
    // without one merely makes Qt print warnings.
    if (QGuiApplication::platformName() == QLatin1String("xcb")
        || QSystemTrayIcon::isSystemTrayAvailable())
        m_tray->show();
}

void TCoolTrayIcon::setPopupMenu(QMenu* menu)
{
    if (m_menu)
        m_menu->removeEventFilter(this);
    m_menu = menu;
    if (m_menu)
        m_menu->installEventFilter(this);
}

void TCoolTrayIcon::popupMenuAt(const QPoint& screenPos)
{
    if (!m_menu)
        return;
    // The menu is a pop-up that grabs the pointer and the keyboard while it
    // is open, which is what bringing the program to the foreground first
    // achieves where menus do not grab: keys reach the menu, and a click
    // anywhere else closes it.
    m_menu->popup(screenPos);
    const auto actions = m_menu->actions();
    for (QAction* action : actions) {
        if (action->isEnabled() && action->isVisible() && !action->isSeparator()) {
            m_menu->setActiveAction(action);
            break;
        }
    }
}

QString TCoolTrayIcon::tipFor(const QString& hint, bool showHint)
{
    if (!showHint)
        return {};
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < hint.size()) {
        qsizetype next = end + 1;
        char32_t codePoint = hint.at(end).unicode();
        if (hint.at(end).isHighSurrogate() && next < hint.size()
            && hint.at(next).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(hint.at(end), hint.at(next));
            ++next;
        }
        bytes += utf8Length(codePoint);
        if (bytes > MaxTipBytes)
            break;
        end = next;
    }
    return hint.left(end);
}

TCoolTrayIcon::Action TCoolTrayIcon::actionFor(QSystemTrayIcon::ActivationReason reason,
                                               bool hostReportsDoubleClicks)
{
    switch (reason) {
    case QSystemTrayIcon::DoubleClick:
        return Action::DoubleClick;
    case QSystemTrayIcon::Trigger:
        return hostReportsDoubleClicks ? Action::None : Action::DoubleClick;
    case QSystemTrayIcon::Context:
        return Action::Menu;
    case QSystemTrayIcon::MiddleClick:
    case QSystemTrayIcon::Unknown:
        break;
    }
    return Action::None;
}

void TCoolTrayIcon::onActivated(QSystemTrayIcon::ActivationReason reason)
{
    // Only an icon docked through XEmbed has a place on the screen that Qt
    // knows; a StatusNotifierItem host keeps it to itself.
    const bool reportsDoubleClicks = m_tray->geometry().isValid();
    const QPoint where = QCursor::pos();
    switch (actionFor(reason, reportsDoubleClicks)) {
    case Action::None:
        break;
    case Action::DoubleClick:
        emit doubleClicked(where);
        break;
    case Action::Menu:
        emit mousePressed(Qt::RightButton, where);
        popupMenuAt(where);
        break;
    }
}

void TCoolTrayIcon::updateTip()
{
    m_tray->setToolTip(tipFor(m_hint, m_showHint));
}

bool TCoolTrayIcon::eventFilter(QObject* watched, QEvent* event)
{
    // An item is chosen by releasing the left button over it; QMenu would
    // also take the right or middle button.
    if (watched == m_menu && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        return true;
    return QObject::eventFilter(watched, event);
}
