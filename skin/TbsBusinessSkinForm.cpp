/*
 * Wraps a window in a skinned frame. setSkinData moves the window's controls into a client widget,
 * builds the caption buttons and the system menu, makes the window frameless and grows it by the
 * frame margins. Roll-up, maximise, restore and monitor changes go through changeState, which asks
 * FrameState for a new outer rectangle and applies it with setFormGeometry. The window's Resize
 * events reach layoutFrame through the event filter, which places the client area and buttons and
 * sets the corner mask. Dragging the caption moves the window either through WindowMoves or
 * through the window manager's system move.
 */
#include "TbsBusinessSkinForm.h"

#include "CharacterLimit.h"
#include "ScreenAreas.h"
#include "SkinPaint.h"
#include "TbsSkinControl.h"
#include "TbsSkinData.h"
#include "TbsSkinPopupMenu.h"
#include "WindowMoves.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QWindow>

// The letter after & is the item's access key, and QMenu shows the text after the tab in its
// shortcut column.
const QString TbsBusinessSkinForm::MinimizeText = QStringLiteral("最小化(&N)");
const QString TbsBusinessSkinForm::MaximizeText = QStringLiteral("最大化(&X)");
const QString TbsBusinessSkinForm::RestoreText = QStringLiteral("恢复(&R)");
const QString TbsBusinessSkinForm::RollUpText = QStringLiteral("卷起(&L)");
const QString TbsBusinessSkinForm::CloseText = QStringLiteral("关闭(&C)\tAlt+F4");

TbsBusinessSkinForm::TbsBusinessSkinForm(QWidget* form)
    : QWidget(form)
    , m_form(form)
{
    setObjectName(QStringLiteral("bsBusinessSkinForm1"));
}

TbsBusinessSkinForm::~TbsBusinessSkinForm() = default;

void TbsBusinessSkinForm::setSkinData(const TbsSkinData* skin)
{
    // The skin is applied once. A second call, or a null skin, leaves the frame as it is, so the
    // controls are never reparented twice.
    if (m_skin || !skin)
        return;
    m_skin = skin;
    const TbsSkinData::Frame& frame = skin->frame;
    // FrameState gets the frame with no client height, the minimum width by the top plus bottom
    // margins, and the top margin. With margins 4,30,4,4 and minWidth 200, that is 200×34 and 30.
    m_state.emplace(QSize(frame.minWidth, frame.margins.top() + frame.margins.bottom()),
                    frame.margins.top());

    // The controls keep their places, now inside the client area, in the
    // same order, so that a later one still lies above an earlier one.
    const QSize clientSize = m_form->size();
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("clientArea"));
    // The client sits at the margins' top-left, so a control that was at (10,10) in the window
    // keeps (10,10) inside the client.
    m_client->setGeometry(QRect(QPoint(frame.margins.left(), frame.margins.top()), clientSize));
    QPalette palette = m_client->palette();
    palette.setColor(QPalette::Window, skin->colors.window);
    m_client->setPalette(palette);
    // The client fills itself with the skin's window colour, so the frame's gradient never shows
    // behind the controls.
    m_client->setAutoFillBackground(true);
    // This is a copy of the list, because setParent changes the window's own child list during the
    // loop.
    const auto children = m_form->children();
    for (QObject* child : children) {
        auto* widget = qobject_cast<QWidget*>(child);
        // This frame is itself a child of the window and must stay so. Top-level windows parented
        // to the form keep their parent.
        if (widget && widget != this && !widget->isWindow())
            widget->setParent(m_client);
    }

    using Kind = TbsSkinCaptionButton::Kind;
    // The buttons are created after the loop, so they stay children of the frame and not of the
    // client. Their sizes come from the skin in the loop below.
    m_sysMenu = new TbsSkinCaptionButton(Kind::SystemMenu, this);
    m_rollUp = new TbsSkinCaptionButton(Kind::RollUp, this);
    m_minimize = new TbsSkinCaptionButton(Kind::Minimize, this);
    m_close = new TbsSkinCaptionButton(Kind::Close, this);
    m_systemMenu = new TbsSkinPopupMenu(this);
    m_systemMenu->setObjectName(QStringLiteral("systemMenu"));
    connect(m_close, &QAbstractButton::clicked, this, &TbsBusinessSkinForm::closeForm);
    connect(m_minimize, &QAbstractButton::clicked, this, &TbsBusinessSkinForm::minimize);
    connect(m_rollUp, &QAbstractButton::clicked, this, &TbsBusinessSkinForm::toggleRollUp);
    // The menu opens on press, not on release. The timer marks the press so that a second press
    // can be recognised as a double-click.
    connect(m_sysMenu, &QAbstractButton::pressed, this, [this] {
        m_sysMenuPressed.start();
        popupSystemMenu(m_sysMenu->mapToGlobal(QPoint(0, m_sysMenu->height())));
    });
    connect(m_sysMenu, &TbsSkinCaptionButton::doubleClicked, this, &TbsBusinessSkinForm::closeForm);
    // The first click of a double-click on the button opened the menu, so
    // the second press lands outside the menu, on the button.
    connect(m_systemMenu, &TbsSkinPopupMenu::pressedOutside, this,
            [this](Qt::MouseButton button, const QPoint& screenPos) {
                // The button's area is taken in global coordinates, because the menu reports the
                // press in screen coordinates.
                const QRect buttonArea(m_sysMenu->mapToGlobal(QPoint(0, 0)), m_sysMenu->size());
                if (button == Qt::LeftButton && buttonArea.contains(screenPos)
                    && m_sysMenuPressed.isValid()
                    && m_sysMenuPressed.elapsed()
                           <= QGuiApplication::styleHints()->mouseDoubleClickInterval()) {
                    // This keeps the menu from replaying the closing press to the widget under the
                    // pointer, which would press the button again and reopen the menu.
                    m_systemMenu->setAttribute(Qt::WA_NoMouseReplay);
                    // The window is closed through a queued call, so that it closes only after the
                    // menu has finished handling the press.
                    QMetaObject::invokeMethod(this, &TbsBusinessSkinForm::closeForm,
                                              Qt::QueuedConnection);
                }
            });
    // The button's pressed look is cleared whenever the menu closes, however it closes.
    connect(m_systemMenu, &QMenu::aboutToHide, this, [this] { m_sysMenu->setDown(false); });

    m_moves = new WindowMoves(m_form, this);
    // Learnt during a drag: the rest of it is the window manager's.
    connect(m_moves, &WindowMoves::moverKnown, this, [this](WindowMoves::Mover mover) {
        // This acts only while a drag by the program is under way and the left button is still
        // down. The rest of the drag is handed to the window manager.
        if (mover == WindowMoves::Mover::WindowManager && m_dragging
            && QGuiApplication::mouseButtons().testFlag(Qt::LeftButton)) {
            m_dragging = false;
            startSystemMove();
        }
    });

    // Changing the window flags hides the window, so this must happen before it is first shown.
    m_form->setWindowFlags(m_form->windowFlags() | Qt::FramelessWindowHint);
    m_form->installEventFilter(this);
    // findChildren searches all levels: the reparented controls, the caption buttons and the popup
    // menu. TbsSkinControl is not a QObject, so dynamic_cast picks out the skinned ones.
    const auto controls = m_form->findChildren<QWidget*>();
    for (QWidget* control : controls) {
        if (auto* skinned = dynamic_cast<TbsSkinControl*>(control))
            skinned->setSkinData(skin);
    }
    // The outer size is the old window size grown by the margins. With a 400×300 window and
    // margins 4,30,4,4, it becomes 408×334 at the same position.
    setFormGeometry(QRect(m_form->pos(), clientSize.grownBy(frame.margins)));
    // A window not yet shown gets its Resize event only when it is shown, so the frame is laid out
    // now.
    layoutFrame();
    // A monitor that goes away must not take the window, or its caption
    // buttons, out of reach.
    connect(&ScreenAreas::instance(), &ScreenAreas::monitorsChanged, this,
            [this] { changeState(&FrameState::monitorsChanged); });
}

TbsSkinCaptionButton* TbsBusinessSkinForm::captionButton(TbsSkinCaptionButton::Kind kind) const
{
    switch (kind) {
    case TbsSkinCaptionButton::Kind::Close:
        return m_close;
    case TbsSkinCaptionButton::Kind::Minimize:
        return m_minimize;
    case TbsSkinCaptionButton::Kind::RollUp:
        return m_rollUp;
    case TbsSkinCaptionButton::Kind::SystemMenu:
        return m_sysMenu;
    }
    // Reached only for a value outside the enum.
    return nullptr;
}

bool TbsBusinessSkinForm::isRolledUp() const
{
    // Before a skin is applied there is no state, and the answer is false.
    return m_state && m_state->isRolledUp();
}

bool TbsBusinessSkinForm::isMaximized() const
{
    return m_state && m_state->isMaximized();
}

void TbsBusinessSkinForm::toggleRollUp()
{
    changeState(&FrameState::toggleRollUp);
}

void TbsBusinessSkinForm::maximize()
{
    changeState(&FrameState::maximize);
}

void TbsBusinessSkinForm::restore()
{
    changeState(&FrameState::restore);
}

void TbsBusinessSkinForm::minimize()
{
    // Minimising bypasses FrameState; the window system handles it.
    m_form->showMinimized();
}

void TbsBusinessSkinForm::closeForm()
{
    m_form->close();
}

void TbsBusinessSkinForm::changeState(Change change)
{
    if (!m_state)
        return;
    // change is a FrameState member that takes the current geometry and the monitors and returns
    // the wanted outer rectangle.
    const QRect changed =
        ((*m_state).*change)(m_form->geometry(), ScreenAreas::instance().monitors());
    // The geometry is set only when it changes, so the fixed size is not lifted and set again for
    // nothing.
    if (changed != m_form->geometry())
        setFormGeometry(changed);
    // The roll-up button's glyph and accessible name follow the state after every change,
    // including monitor changes.
    m_rollUp->setRestoreFaces(m_state->isRolledUp());
}

void TbsBusinessSkinForm::setFormGeometry(const QRect& outer)
{
    // The window manager is told the new size may be taken before it is
    // asked for it, and that it is the only one allowed afterwards: edges
    // and corners never resize the window.
    m_form->setMinimumSize(0, 0);
    m_form->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_form->setGeometry(outer);
    m_form->setFixedSize(outer.size());
}

void TbsBusinessSkinForm::popupSystemMenu(const QPoint& screenPos)
{
    if (!m_state)
        return;
    using Command = FrameState::Command;
    // The table maps each command to its text and its slot. text refers to the static strings.
    const struct
    {
        Command command;
        const QString& text;
        void (TbsBusinessSkinForm::*act)();
    } items[] = {
        {Command::Minimize, MinimizeText, &TbsBusinessSkinForm::minimize},
        {Command::Maximize, MaximizeText, &TbsBusinessSkinForm::maximize},
        {Command::Restore, RestoreText, &TbsBusinessSkinForm::restore},
        {Command::RollUp, RollUpText, &TbsBusinessSkinForm::toggleRollUp},
        {Command::Close, CloseText, &TbsBusinessSkinForm::closeForm},
    };
    // clear deletes the actions the menu owns, and their connections with them, so triggering an
    // old item cannot reach a slot twice.
    m_systemMenu->clear();
    const auto commands = m_state->systemMenu();
    for (Command command : commands) {
        if (command == Command::Separator)
            m_systemMenu->addSeparator();
        // Only Separator has no entry in the table, so it adds nothing beyond its separator.
        for (const auto& item : items) {
            if (item.command == command)
                connect(m_systemMenu->addAction(item.text), &QAction::triggered, this, item.act);
        }
    }
    // popup returns at once, so the pressed handler is not blocked while the menu is open.
    m_systemMenu->popup(screenPos);
}

QRegion TbsBusinessSkinForm::shape(const QSize& size, const QList<int>& corners)
{
    // corners[row] is the number of pixels cut from both ends of row `row`, counted from the top
    // and from the bottom. With corners {3,1} and a 10×8 size, rows 0 and 7 lose x 0–2 and 7–9,
    // and rows 1 and 6 lose x 0 and 9.
    QRegion region(QRect(QPoint(0, 0), size));
    for (qsizetype row = 0; row < corners.size(); ++row) {
        const int cut = corners.at(row);
        // Each row is cut in the same way at the top and at the bottom. On a window lower than
        // twice the list, the same row may be cut twice, which leaves the same result.
        for (const int y : {int(row), size.height() - 1 - int(row)}) {
            region -= QRect(0, y, cut, 1);
            region -= QRect(size.width() - cut, y, cut, 1);
        }
    }
    return region;
}

QString TbsBusinessSkinForm::fittedCaption(const QString& caption, const QFontMetrics& metrics,
                                           int width)
{
    if (metrics.horizontalAdvance(caption) <= width)
        return caption;
    // The longest run of whole characters from the start that fits with
    // "..." after it; the width grows with the run, so halving finds it.
    const QString dots = QStringLiteral("...");
    // ends holds every grapheme boundary, starting with 0 for no characters, so a cut never splits
    // a surrogate pair or a combining mark.
    QList<qsizetype> ends{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, caption);
    // toNextBoundary returns -1 after the last boundary, which ends the loop. The string's length
    // is included as the last end.
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary())
        ends.append(end);
    qsizetype low = 0;
    qsizetype high = ends.size() - 1;
    while (low < high) {
        // Rounding the middle up lets low always advance. The rule kept is that ends[low] fits or
        // is 0, and nothing above high fits. With ends {0,1,2,3} and room for two characters:
        // middle 2 fits, so low is 2; middle 3 does not, so high is 2.
        const qsizetype middle = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(caption.left(ends.at(middle)) + dots) <= width)
            low = middle;
        else
            high = middle - 1;
    }
    const QString fitted = caption.left(ends.at(low)) + dots;
    // Index 0 is never measured. When even "..." alone is too wide, the result is empty and
    // paintCaption draws nothing.
    return metrics.horizontalAdvance(fitted) <= width ? fitted : QString();
}

QRect TbsBusinessSkinForm::captionTextArea() const
{
    if (!m_skin)
        return {};
    // The area lies between the system-menu button and the roll-up button, on rows captionTop to
    // captionBottom inclusive.
    return QRect(QPoint(m_sysMenu->geometry().right() + 1, m_skin->frame.captionTop),
                 QPoint(m_rollUp->geometry().left() - 1, m_skin->frame.captionBottom));
}

void TbsBusinessSkinForm::layoutFrame()
{
    if (!m_skin)
        return;
    const TbsSkinData::Frame& frame = m_skin->frame;
    // The frame covers the whole window.
    setGeometry(m_form->rect());
    QRect client = rect().marginsRemoved(frame.margins);
    // This clamps the height when the window is lower than the two margins together, so the
    // rectangle never has a negative height.
    client.setHeight(qMax(0, client.height()));
    m_client->setGeometry(client);

    int right = width() - frame.captionRight;
    // The buttons are laid from right to left, each touching the one before: close captionRight
    // pixels from the right edge, then minimise, then roll-up.
    for (TbsSkinCaptionButton* button : {m_close, m_minimize, m_rollUp}) {
        button->move(right - button->width(), frame.captionTop);
        right -= button->width();
    }
    const int strip = frame.captionBottom - frame.captionTop + 1;
    // The button is centred in the strip, which counts both edge rows. With captionTop 4,
    // captionBottom 25 and a 16-pixel button, the strip has 22 rows and the button's top is at
    // 4+3=7.
    m_sysMenu->move(frame.captionLeft, frame.captionTop + (strip - m_sysMenu->height()) / 2);
    // The mask follows every size change, so the cut corners stay at the window's actual corners.
    m_form->setMask(shape(size(), frame.corners));
    update();
}

bool TbsBusinessSkinForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_form) {
        // A title change repaints only the caption text.
        if (event->type() == QEvent::Resize)
            layoutFrame();
        else if (event->type() == QEvent::WindowTitleChange)
            update(captionTextArea());
    }
    return QWidget::eventFilter(watched, event);
}

bool TbsBusinessSkinForm::event(QEvent* event)
{
    // The frame's look differs between active and inactive windows, so the whole frame is
    // repainted.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        update();
    return QWidget::event(event);
}

void TbsBusinessSkinForm::paintEvent(QPaintEvent*)
{
    if (!m_skin)
        return;
    const bool active = isActiveWindow();
    const TbsSkinData::FrameLook& look = active ? m_skin->frame.active : m_skin->frame.inactive;
    QPainter painter(this);
    SkinPaint::fillGradient(painter, rect(), look.face);
    paintPatches(painter, look.patch);
    // The inner outline is one pixel outside the client on every side, so it rings the client.
    SkinPaint::drawOutline(painter, m_client->geometry().adjusted(-1, -1, 1, 1), look.inner);
    paintOutline(painter, look.outline);
    paintCaption(painter, active);
}

void TbsBusinessSkinForm::paintPatches(QPainter& painter, const QColor& color) const
{
    // The glass of the top band: slanted streaks, each darkest along its
    // middle, at places that stretch with the width.
    const int top = 1;
    // The streaks fill rows 1 to the top margin minus 2, between the outer outline on row 0 and
    // the inner outline just above the client.
    const int bottom = m_skin->frame.margins.top() - 2;
    constexpr int RowsPerFill = 4;
    const struct
    {
        double at;
        int width;
    } streaks[] = {{0.10, 26}, {0.34, 58}, {0.62, 18}, {0.80, 40}};
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto& streak : streaks) {
        const double left = streak.at * width();
        // The top edge is shifted right by 0.6 of the band's height, which makes each streak
        // slant.
        const double slant = (bottom - top) * 0.6;
        QPolygonF band;
        band << QPointF(left + slant, top) << QPointF(left + slant + streak.width, top)
             << QPointF(left + streak.width, bottom + 1) << QPointF(left, bottom + 1);
        // The shade runs across the streak's bottom edge, from transparent through the patch
        // colour to transparent.
        QLinearGradient shade(left, 0, left + streak.width, 0);
        QColor clear = color;
        clear.setAlpha(0);
        shade.setColorAt(0, clear);
        shade.setColorAt(0.5, color);
        shade.setColorAt(1, clear);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade);
        // A few rows at a time: Qt's raster engine hands a fill of more than
        // about a hundred spans to its thread pool, which then keeps threads
        // of its own for half a minute. Cut at whole rows, the pieces cover
        // exactly the pixels the whole band does.
        for (int row = top; row <= bottom; row += RowsPerFill) {
            painter.setClipRect(QRect(0, row, width(), RowsPerFill));
            painter.drawPolygon(band);
        }
    }
    // This also drops the clip, brush and antialiasing, so the outlines after it are drawn without
    // them.
    painter.restore();
}

void TbsBusinessSkinForm::paintOutline(QPainter& painter, const QColor& color) const
{
    // Every pixel of the shape that has a neighbour outside it, above, below
    // or beside.
    const QList<int>& corners = m_skin->frame.corners;
    const int w = width();
    const int h = height();
    // inset(y) is the first x inside the shape on row y. Rows outside the window return w, so they
    // count as wholly outside.
    const auto inset = [&](int y) {
        if (y < 0 || y >= h)
            return w;
        const int fromEdge = qMin(y, h - 1 - y);
        return fromEdge < corners.size() ? corners.at(fromEdge) : 0;
    };
    for (int y = 0; y < h; ++y) {
        const int first = inset(y);
        // A pixel has a neighbour outside the shape when the row above or below is cut deeper.
        // With corners {3,1}: row 1 has first 1 and row 0's inset 3, giving last 2 and a 2-pixel
        // run; row 2 has first 0 and neighbours 1 and 0, giving a 1-pixel run.
        const int last = qMax(first, qMax(inset(y - 1), inset(y + 1)) - 1);
        // On the top row the run would reach the far edge. The run is clamped at the mirror point,
        // so the left and right runs meet without crossing.
        const int run = qMin(last, w - 1 - first) - first + 1;
        painter.fillRect(first, y, run, 1, color);
        painter.fillRect(w - first - run, y, run, 1, color);
    }
}

void TbsBusinessSkinForm::paintCaption(QPainter& painter, bool active) const
{
    const TbsSkinData::Caption& caption = m_skin->caption;
    const TbsSkinData::CaptionLook& look = active ? caption.active : caption.inactive;
    const QRect area = captionTextArea();
    const QFontMetrics metrics(caption.font());
    // The light and shadow copies stand out one pixel on either side.
    const int room = area.width() - caption.indent - 2;
    const QString text = fittedCaption(m_form->windowTitle(), metrics, room);
    if (text.isEmpty())
        return;
    const QPoint at(area.left() + caption.indent + 1,
                    area.top() + (area.height() - metrics.height()) / 2 + metrics.ascent());
    painter.save();
    painter.setClipRect(area);
    painter.setFont(caption.font());
    // The light copy is drawn first, then the shadow, then the text, so the text lies on top.
    for (const auto& [offset, color] : {std::pair{QPoint(-1, -1), look.light},
                                        {QPoint(1, 1), look.shadow},
                                        {QPoint(0, 0), look.text}}) {
        painter.setPen(color);
        painter.drawText(at + offset, text);
    }
    painter.restore();
}

void TbsBusinessSkinForm::mousePressEvent(QMouseEvent* event)
{
    // Only the caption text area reacts here. The caption buttons are child widgets and get their
    // own presses.
    if (!captionTextArea().contains(event->position().toPoint()))
        return;
    if (event->button() == Qt::RightButton) {
        popupSystemMenu(event->globalPosition().toPoint());
    } else if (event->button() == Qt::LeftButton && !isMaximized()) {
        // Where only the window manager moves windows, a system move is tried first. If it fails,
        // the program moves the window itself.
        if (m_moves->mover() == WindowMoves::Mover::WindowManager && startSystemMove())
            return;
        // Moved by the program itself, so the window follows the pointer
        // exactly: no snapping or resistance at edges from the window manager.
        m_dragging = true;
        m_pressedAt = event->globalPosition();
        m_formAtPress = m_form->pos();
    }
}

void TbsBusinessSkinForm::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        m_moves->move(m_formAtPress + (event->globalPosition() - m_pressedAt).toPoint());
}

bool TbsBusinessSkinForm::startSystemMove()
{
    QWindow* window = m_form->windowHandle();
    // A window with no native window yet cannot start a system move.
    return window && window->startSystemMove();
}

void TbsBusinessSkinForm::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
}

void TbsBusinessSkinForm::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double-click on the caption text rolls the window up, or restores it.
    if (event->button() == Qt::LeftButton
        && captionTextArea().contains(event->position().toPoint()))
        toggleRollUp();
}
