#include "TMemo.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextCursor>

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
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text + u'\n');
    setTextCursor(cursor);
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
