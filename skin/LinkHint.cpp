/*
 * Shows a link control's tool tip text in its own tool-tip-styled window on its own timing.
 * LinkHint filters the control's events: entering and each pointer move restart m_wake until the
 * hint has been shown or cancelled on this visit; its timeout calls open, which shows a HintWindow
 * near the last pointer place and starts m_expire, whose timeout closes it. Leaving, hiding,
 * pressing and the wheel stop the wait and close the window. The window is made on the first
 * opening, as a child of the control, and reused afterwards.
 */
#include "LinkHint.h"

#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QStyleOptionFrame>
#include <QStylePainter>
#include <QToolTip>

namespace {
QAccessibleInterface* hintAccessible(const QString& className, QObject* object)
{
    // Only HintWindow objects are answered; null leaves every other class to Qt's own factories.
    if (className == QLatin1String("HintWindow") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::ToolTip);
    return nullptr;
}
} // namespace

HintWindow::HintWindow(QWidget* owner)
    : QLabel(owner, Qt::ToolTip | Qt::BypassGraphicsProxyWidget)
{
    // Screen readers know a hint as a tool tip, as they know Qt's own.
    static const bool accessibleAsToolTip = (QAccessible::installFactory(hintAccessible), true);
    Q_UNUSED(accessibleAsToolTip);

    setTextFormat(Qt::PlainText);
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setPalette(QToolTip::palette());
    setFont(QToolTip::font());
    // Polished first, so the margin and opacity read below come from the style the label is drawn
    // with.
    ensurePolished();
    setMargin(1 + style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth, nullptr, this));
    setIndent(1);
    // The style hint runs from 0 to 255, so 242 gives an opacity of about 0.95.
    setWindowOpacity(style()->styleHint(QStyle::SH_ToolTipLabel_Opacity, nullptr, this) / 255.0);
}

void HintWindow::showAt(const QPoint& pointer, const QString& text)
{
    setText(text);
    setAccessibleName(text);
    // Sized to the new text before placing, since the placing reads width() and height().
    adjustSize();

    // Below and a little right of the pointer's tip, as the platform's tool
    // tips open; above it where the screen ends.
    QPoint place = pointer + QPoint(2, 16);
    const QScreen* screen = QGuiApplication::screenAt(pointer);
    // No screen may lie under the pointer; the control's screen is then used.
    if (!screen)
        screen = parentWidget()->screen();
    const QRect area = screen->geometry();
    // E.g. screen bottom 1079, pointer y 1070, height 20: 1086 + 20 passes 1080, so the top goes
    // to 1070 - 8 - 20 = 1042.
    if (place.y() + height() > area.bottom() + 1)
        place.setY(pointer.y() - 8 - height());
    place.setX(qBound(area.left(), place.x(), area.right() + 1 - width()));
    // Applied last, so when the hint is taller than the room the top edge stays on the screen.
    place.setY(qMax(area.top(), place.y()));
    move(place);
    show();
}

void HintWindow::paintEvent(QPaintEvent* event)
{
    {
        // The painter is closed before QLabel::paintEvent, which opens its own painter on the same
        // widget.
        QStylePainter painter(this);
        QStyleOptionFrame panel;
        panel.initFrom(this);
        painter.drawPrimitive(QStyle::PE_PanelTipLabel, panel);
    }
    QLabel::paintEvent(event);
}

LinkHint::LinkHint(QWidget* control)
    : QObject(control)
    , m_control(control)
{
    // Resting is measured from the pointer's last move over the control.
    control->setMouseTracking(true);
    control->installEventFilter(this);

    // Precise timers: a coarse one may fire up to 5% early.
    m_wake.setSingleShot(true);
    m_wake.setTimerType(Qt::PreciseTimer);
    m_wake.setInterval(ShowDelay);
    connect(&m_wake, &QTimer::timeout, this, &LinkHint::open);
    m_expire.setSingleShot(true);
    m_expire.setTimerType(Qt::PreciseTimer);
    m_expire.setInterval(ShowTime);
    connect(&m_expire, &QTimer::timeout, this, &LinkHint::close);
}

HintWindow* LinkHint::openWindow() const
{
    return m_window && m_window->isVisible() ? m_window.data() : nullptr;
}

bool LinkHint::eventFilter(QObject* watched, QEvent* event)
{
    // Events are only watched, never eaten, except the control's tool tip event.
    if (watched != m_control)
        return false;
    switch (event->type()) {
    case QEvent::ToolTip:
        // Eating the tool tip event keeps Qt's own tool tip from opening with its longer timings.
        return true;
    case QEvent::Enter:
        // A new visit may show the hint again.
        m_spent = false;
        m_pointer = static_cast<QEnterEvent*>(event)->globalPosition().toPoint();
        m_wake.start();
        break;
    case QEvent::MouseMove:
        m_pointer = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        // Each move restarts the wait, so the delay runs from the last move; once spent, moves no
        // longer reopen the hint.
        if (!m_spent)
            m_wake.start();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        m_spent = true;
        m_wake.stop();
        close();
        break;
    case QEvent::Leave:
    // Unlike a press, these do not spend the visit, so the hint can open on the next one.
    case QEvent::Hide:
        m_wake.stop();
        close();
        break;
    default:
        break;
    }
    return false;
}

void LinkHint::open()
{
    const QString text = m_control->toolTip();
    // With no text or a hidden control nothing opens and the visit stays unspent, so a later move
    // may try again.
    if (text.isEmpty() || !m_control->isVisible())
        return;
    m_spent = true;
    // The QPointer goes null if the window is destroyed, and a new one is made then.
    if (!m_window)
        m_window = new HintWindow(m_control);
    m_window->showAt(m_pointer, text);
    // ShowTime counts from each opening.
    m_expire.start();
}

void LinkHint::close()
{
    // Stopped so a timeout left from an earlier opening cannot close a later one.
    m_expire.stop();
    if (m_window)
        m_window->hide();
}
