#include "TMemo.h"

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>
#include <QtMath>

TMemo::TMemo(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
}

void TMemo::addLine(const QString& text)
{
    // Setting the caret scrolls it into view, which for a message longer
    // than the box hid its beginning, usually the point of the reminder.
    const int top = verticalScrollBar()->value();
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text + u'\n');
    setTextCursor(cursor);
    verticalScrollBar()->setValue(top);
}

bool TMemo::event(QEvent* event)
{
    // The style draws its frame for one device pixel a pixel. Scaled, its
    // lines land between device pixels: at 1.25 and 1.5 the right and bottom
    // ones were lost, at 2 they stood a device pixel inside the edge.
    if (event->type() == QEvent::Paint && devicePixelRatioF() != 1.0) {
        paintFrameOnDevicePixels();
        return true;
    }
    return QPlainTextEdit::event(event);
}

void TMemo::paintFrameOnDevicePixels()
{
    // The frame as the style draws it at one device pixel a pixel, read line
    // by line from the middle of each side and drawn again, each line whole
    // device pixels wide, from the box's outermost device pixels inwards.
    QImage styled(size(), QImage::Format_ARGB32_Premultiplied);
    styled.fill(palette().color(QPalette::Base));
    {
        QPainter painter(&styled);
        drawFrame(&painter);
    }
    const qreal ratio = devicePixelRatioF();
    const int line = qMax(1, qFloor(ratio));
    const QSize device = (QSizeF(size()) * ratio).toSize();
    const int middleX = width() / 2;
    const int middleY = height() / 2;

    QPainter painter(this);
    painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    // Between the frame and the text area, which starts on a fraction of a
    // device pixel, the box's own colour rather than the window's.
    painter.fillRect(QRect(QPoint(0, 0), device), palette().base());
    for (int i = frameWidth() - 1; i >= 0; --i) {
        const int at = i * line;
        const int across = device.width() - 2 * at;
        const int down = device.height() - 2 * at;
        painter.fillRect(QRect(at, at, across, line), styled.pixelColor(middleX, i));
        painter.fillRect(QRect(at, at, line, down), styled.pixelColor(i, middleY));
        painter.fillRect(QRect(at, device.height() - at - line, across, line),
                         styled.pixelColor(middleX, height() - 1 - i));
        painter.fillRect(QRect(device.width() - at - line, at, line, down),
                         styled.pixelColor(width() - 1 - i, middleY));
    }
}

void TMemo::keyPressEvent(QKeyEvent* event)
{
    // With no other control to move to, the text control would insert the
    // tab after all; a tab never belongs in a reminder.
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        event->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TMemo::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_leftPressed = true;
    QPlainTextEdit::mousePressEvent(event);
}

void TMemo::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = event->button() == Qt::LeftButton && m_leftPressed
                       && viewport()->rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        m_leftPressed = false;
    QPlainTextEdit::mouseReleaseEvent(event);
    if (click)
        emit clicked();
}
