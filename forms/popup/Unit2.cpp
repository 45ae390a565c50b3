#include "Unit2.h"

#include "ui_Unit2.h"

#include "Accessibility.h"
#include "ScreenAreas.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>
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
    FormCreate();
}

TForm2::~TForm2() = default;

void TForm2::FormCreate()
{
    // Where it starts, and of its one size, which a window manager reads as a
    // window to float at that size, never to tile or to stretch.
    Form2->setGeometry(StartGeometry);
    Form2->setFixedSize(StartGeometry.size());
    Form2->m_place = StartGeometry.topLeft();
    // The native window is made now, hidden, so that a reminder only has to
    // map it: building it at the first firing costs that firing several
    // milliseconds.
    Form2->winId();
    Form2->Timer1.start();
}

void TForm2::Timer1Timer()
{
    const int top = Form2->y();
    if (inSlideBand(top))
        Form2->moveTo(QPoint(Form2->x(), top - SlideStep));
    else
        Form2->Timer1.stop(); // the slide is over: stop waking the program
}

void TForm2::Memo1Click()
{
    Form2->close();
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

void TForm2::moveTop(int top)
{
    moveTo(QPoint(x(), top));
    if (inSlideBand(top) && !Timer1.isActive())
        Timer1.start();
}

void TForm2::Show()
{
    const bool wasActive = isVisible() && isActiveWindow();
    keepOnScreen();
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

void TForm2::keepOnScreen()
{
    QList<QRect> workAreas;
    const auto screens = QGuiApplication::screens();
    for (const QScreen* screen : screens)
        workAreas.append(screen->availableGeometry());
    const QWidget* anchor = otherVisibleWindow(this);
    const QRect placed =
        placeOnScreen(geometry(), workAreas, anchor ? anchor->frameGeometry() : geometry());
    if (placed.topLeft() != pos()) {
        moveTo(QPoint(placed.x(), y()));
        moveTop(placed.y());
    }
}

QRect TForm2::placeOnScreen(const QRect& window, const QList<QRect>& workAreas, const QRect& anchor)
{
    if (workAreas.isEmpty())
        return window;
    const auto areaOf = [&](const QRect& r) -> QRect {
        const qsizetype best = ScreenAreas::mostOverlapped(r, workAreas);
        return best < 0 ? QRect() : workAreas.at(best);
    };

    QRect target = areaOf(anchor);
    if (target.isNull())
        target = workAreas.constFirst();
    QRect placed = window;
    const QRect current = areaOf(window);
    if (!current.isNull() && current != target)
        placed.moveTopLeft(target.topLeft() + (window.topLeft() - current.topLeft()));

    return ScreenAreas::keepInside(placed, target);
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
