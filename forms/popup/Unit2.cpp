#include "Unit2.h"

#include "ui_Unit2.h"

#include "Accessibility.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTextBoundaryFinder>

TForm2* Form2 = nullptr;

namespace {
bool inSlideBand(int top)
{
    return top <= TForm2::SlideTop && top >= TForm2::SlideBottom;
}

// The window a person was working in: the focused one, else the first
// ordinary visible window of the program other than the pop-up.
QWidget* otherVisibleWindow(const QWidget* except)
{
    if (QWidget* active = QApplication::activeWindow(); active && active != except)
        return active;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (w != except && w->isVisible() && w->isEnabled() && w->windowType() == Qt::Window
            && !w->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            return w;
    }
    return nullptr;
}
} // namespace

TForm2::TForm2(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
    , ui(std::make_unique<Ui::TForm2>())
{
    ui->setupUi(this);
    Memo1 = ui->Memo1;
    // The window has no caption bar; where its title shows at all (a taskbar
    // entry) it is the program's name.
    setWindowTitle(QApplication::applicationDisplayName());
    // The layout's font is stored in whole points; the window was drawn with
    // an 11 pixel font.
    QFont designFont = font();
    designFont.setPixelSize(11);
    setFont(designFont);

    Timer1.setInterval(100);
    connect(&Timer1, &QTimer::timeout, this, &TForm2::Timer1Timer);
    m_activationWait.setSingleShot(true);
    m_activationWait.setInterval(ActivationWait);
    connect(&m_activationWait, &QTimer::timeout, this, [this] {
        if (isVisible() && !isActiveWindow())
            Accessibility::announce(this);
    });
    connect(&m_moves, &WindowMoves::moverKnown, this, [this](WindowMoves::Mover mover) {
        if (mover != WindowMoves::Mover::WindowManager)
            return;
        m_madeWhenShown = true;
        releaseNativeWindowWhenHidden();
    });
    connect(&ScreenAreas::instance(), &ScreenAreas::monitorsChanged, this, &TForm2::keepOnMonitors);
    FormCreate();
}

TForm2::~TForm2() = default;

void TForm2::FormCreate()
{
    Form2->m_designedPlace = StartGeometry.topLeft();
    Form2->m_place =
        StartGeometry.topLeft() + ScreenAreas::origin(ScreenAreas::instance().monitors());
    Form2->setGeometry(QRect(Form2->m_place, StartGeometry.size()));
    // Its one size, which a window manager reads as a window to float at that
    // size, never to tile or to stretch; and the size the window manager's
    // steps count from. Qt asks for sizes in steps of its scale factor
    // rounded, two device pixels at 1.5, counted from nothing: openbox cut the
    // 225 rows that 150 make at 1.5 to 224, losing the text box's bottom border.
    Form2->setFixedSize(StartGeometry.size());
    Form2->setBaseSize(StartGeometry.size());
    // The native window is made now, hidden, so that a reminder only has to
    // map it: building it at the first firing costs that firing several
    // milliseconds.
    Form2->winId();
    Form2->Timer1.start();
}

void TForm2::Timer1Timer()
{
    if (inSlideBand(Form2->m_designedPlace.y())) {
        Form2->m_designedPlace.ry() -= SlideStep;
        Form2->followDesignedPlace();
    } else {
        Form2->Timer1.stop(); // the slide is over: stop waking the program
    }
}

void TForm2::Memo1Click()
{
    Form2->close();
}

void TForm2::followDesignedPlace()
{
    const QList<ScreenAreas::Monitor> monitors = ScreenAreas::instance().monitors();
    if (isVisible())
        moveTo(placeOnScreen(m_designedPlace, size(), monitors, geometry()).topLeft());
    else
        moveTo(ScreenAreas::origin(monitors) + m_designedPlace);
}

void TForm2::keepOnMonitors()
{
    if (isVisible())
        moveTo(
            ScreenAreas::keptOnMonitors(geometry(), ScreenAreas::instance().monitors()).topLeft());
}

void TForm2::moveTo(const QPoint& place)
{
    m_place = place;
    m_moves.move(place);
}

void TForm2::releaseNativeWindowWhenHidden()
{
    // Not at once: the native window may be in the middle of delivering the
    // event that led here (the window system's report, the click).
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isVisible() || !windowHandle())
                return;
            // Shown again, the window is made anew where the program put it.
            destroy();
            move(m_place);
        },
        Qt::QueuedConnection);
}

void TForm2::Show()
{
    const bool wasActive = isVisible() && isActiveWindow();
    // The pull inside a monitor is for this showing only: the next one
    // starts again from the designed place.
    const QWidget* anchor = otherVisibleWindow(this);
    moveTo(placeOnScreen(m_designedPlace, size(), ScreenAreas::instance().monitors(),
                         anchor ? anchor->frameGeometry() : geometry())
               .topLeft());
    show();
    raise();
    activateWindow();
    Memo1->setFocus(Qt::ActiveWindowFocusReason);
    // Whoever shows the pop-up fills it afterwards; two reminders due in one
    // pass are one announcement of what the pop-up ends up holding.
    if (!m_announcePending) {
        m_announcePending = true;
        m_wasActive = wasActive;
        QMetaObject::invokeMethod(this, &TForm2::announce, Qt::QueuedConnection);
    }
}

void TForm2::announce()
{
    m_announcePending = false;
    if (!isVisible())
        return;
    setAccessibleDescription(spokenMessage(Memo1->toPlainText()));
    // A screen reader presents a window that becomes active, and the pop-up
    // asked to be. It announces itself only where that presentation does not
    // come: it was active already, or the window manager keeps the focus
    // elsewhere. Announcing it in any case would have it spoken twice.
    m_activationWait.stop();
    if (m_wasActive)
        Accessibility::announce(this);
    else if (!isActiveWindow())
        m_activationWait.start();
}

void TForm2::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_activationWait.stop();
    QWidget::changeEvent(event);
}

QString TForm2::spokenMessage(const QString& text)
{
    // The text box holds the message and the line break after it.
    QString message = text.endsWith(u'\n') ? text.chopped(1) : text;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, message);
    for (qsizetype n = 0; n < SpokenCharacters; ++n) {
        if (characters.toNextBoundary() < 0)
            return message;
    }
    const qsizetype end = characters.position();
    if (end >= message.size())
        return message;
    message.truncate(end);
    return message + u'…';
}

QRect TForm2::placeOnScreen(const QPoint& designed, const QSize& size,
                            const QList<ScreenAreas::Monitor>& monitors, const QRect& anchor)
{
    QList<QRect> geometries;
    for (const ScreenAreas::Monitor& monitor : monitors)
        geometries.append(monitor.geometry);
    const qsizetype under = ScreenAreas::mostOverlapped(anchor, geometries);
    const ScreenAreas::Monitor* target =
        under < 0 ? ScreenAreas::primary(monitors) : &monitors.at(under);
    if (!target)
        return QRect(designed, size);
    return ScreenAreas::keepInside(QRect(target->geometry.topLeft() + designed, size),
                                   target->workArea);
}

void TForm2::closeEvent(QCloseEvent* event)
{
    // Closing only hides the pop-up; the program goes on. The close itself
    // is refused and the window hidden instead: Qt destroys the native
    // window of an accepted close, and the next reminder would then wait
    // for a whole new window to be built and managed. If the pop-up held the
    // activation, hand it to the window the person was working in.
    const bool wasActive = isActiveWindow();
    event->ignore();
    hide();
    if (m_madeWhenShown)
        releaseNativeWindowWhenHidden();
    if (wasActive) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (QWidget* next = otherVisibleWindow(this))
                    next->activateWindow();
            },
            Qt::QueuedConnection);
    }
}
