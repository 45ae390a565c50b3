/*
 * Gives a screen reader a QLineEdit's text, selection, caret, character boxes and editing through
 * Qt's text and editable-text interfaces, reading from and writing to the edit on every call, so
 * nothing is cached between calls. Every text query works on shownText(), so offsets count the
 * characters as drawn, such as the mask characters of a password edit. All edits go through
 * replaceText(), which places the caret or a selection and then calls the edit's own insert() or
 * del(). Character boxes come from boundaryX(), which finds where the drawn text starts by probing
 * the edit's caret positions and then measures with the edit's font.
 */
#include "AccessibleLineEdit.h"

#include <QFontMetrics>
#include <QLineEdit>

AccessibleLineEdit::AccessibleLineEdit(QLineEdit* edit)
    : QAccessibleWidget(edit, QAccessible::EditableText)
{
}

QLineEdit* AccessibleLineEdit::lineEdit() const
{
    // The accessibility factory makes this interface only for widgets of class QLineEdit, so the
    // cast holds for the widget given at construction.
    return static_cast<QLineEdit*>(widget());
}

// What the edit shows: its text, or the masked text of a password edit.
QString AccessibleLineEdit::shownText() const
{
    return lineEdit()->displayText();
}

bool AccessibleLineEdit::acceptsEdits() const
{
    return lineEdit()->isEnabled() && !lineEdit()->isReadOnly();
}

QString AccessibleLineEdit::text(QAccessible::Text t) const
{
    // The value is the shown text, so a password edit reports its mask characters rather than what
    // was typed.
    if (t == QAccessible::Value)
        return shownText();
    QString result = QAccessibleWidget::text(t);
    // When there is no description, the placeholder text takes its place, so an empty edit still
    // says what it is for.
    if (result.isEmpty() && t == QAccessible::Description)
        result = lineEdit()->placeholderText();
    return result;
}

void AccessibleLineEdit::setText(QAccessible::Text t, const QString& text)
{
    if (t != QAccessible::Value) {
        QAccessibleWidget::setText(t, text);
        return;
    }
    // Setting the value replaces the whole shown text through the ordinary editing path, so a
    // read-only or disabled edit ignores it.
    replaceText(0, characterCount(), text);
}

QAccessible::State AccessibleLineEdit::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    if (lineEdit()->isReadOnly())
        state.readOnly = true;
    else
        state.editable = true;
    if (lineEdit()->echoMode() != QLineEdit::Normal)
        state.passwordEdit = true;
    state.selectableText = true;
    return state;
}

void* AccessibleLineEdit::interface_cast(QAccessible::InterfaceType t)
{
    if (t == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (t == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

void AccessibleLineEdit::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    // A QLineEdit has at most one selection, index 0; any other index, or having no selection,
    // gives the empty range 0 to 0.
    if (selectionIndex != 0 || !lineEdit()->hasSelectedText())
        return;
    *startOffset = lineEdit()->selectionStart();
    *endOffset = lineEdit()->selectionEnd();
}

int AccessibleLineEdit::selectionCount() const
{
    return lineEdit()->hasSelectedText() ? 1 : 0;
}

void AccessibleLineEdit::addSelection(int startOffset, int endOffset)
{
    // Adding a selection replaces the one selection the edit can hold.
    setSelection(0, startOffset, endOffset);
}

void AccessibleLineEdit::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        lineEdit()->deselect();
}

void AccessibleLineEdit::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    // Qt takes a start and a length; offsets 2 to 5 select the three characters starting at 2.
    lineEdit()->setSelection(startOffset, endOffset - startOffset);
}

int AccessibleLineEdit::cursorPosition() const
{
    return lineEdit()->cursorPosition();
}

void AccessibleLineEdit::setCursorPosition(int position)
{
    lineEdit()->setCursorPosition(position);
}

QString AccessibleLineEdit::text(int startOffset, int endOffset) const
{
    const QString shown = shownText();
    // A negative or too large end stands for the end of the text: on "abc", text(1, -1) gives
    // "bc".
    if (endOffset < 0 || endOffset > shown.size())
        endOffset = int(shown.size());
    if (startOffset < 0 || startOffset > endOffset)
        return {};
    return shown.mid(startOffset, endOffset - startOffset);
}

int AccessibleLineEdit::characterCount() const
{
    return int(shownText().size());
}

int AccessibleLineEdit::boundaryX(int offset) const
{
    // The edit scrolls its text and keeps its margins to itself; where it
    // puts the boundary between two characters can be asked, though: find
    // where the nearest caret position changes along a line through the
    // middle of the edit, and measure from there with the font.
    QLineEdit* edit = lineEdit(); // cursorPositionAt() is not const
    const QString shown = shownText();
    const QFontMetrics metrics(edit->font());
    const int y = edit->height() / 2;
    // When the caret slot at the left edge already lies at or past the end of the text, there is
    // no next character to measure from, and 0 is returned.
    const int first = edit->cursorPositionAt(QPoint(0, y));
    if (first >= shown.size())
        return 0;
    // Binary search for the smallest x whose caret position lies beyond `first`; if there is none,
    // `low` ends at the edit's width.
    int low = 0;
    int high = edit->width();
    while (low < high) {
        const int mid = (low + high) / 2;
        if (edit->cursorPositionAt(QPoint(mid, y)) > first)
            high = mid;
        else
            low = mid + 1;
    }
    // The caret position changes halfway through the character after
    // `first`.
    const int before = metrics.horizontalAdvance(shown.left(first));
    const int after = metrics.horizontalAdvance(shown.left(first + 1));
    // If before is 40, after is 50 and low is 25, then origin is 25 - 45 = -20: the text is
    // scrolled 20 px left, and an offset whose prefix measures 30 px lies at x 10.
    const int origin = low - (before + after) / 2;
    return origin + metrics.horizontalAdvance(shown.left(offset));
}

QRect AccessibleLineEdit::characterRect(int offset) const
{
    const QString shown = shownText();
    // Offsets outside the text, including the end offset itself, have no character and give an
    // empty rectangle.
    if (offset < 0 || offset >= shown.size())
        return {};
    const QLineEdit* edit = lineEdit();
    const QFontMetrics metrics(edit->font());
    const int x = boundaryX(offset);
    const int width = metrics.horizontalAdvance(shown.mid(offset, 1));
    // The box is one font height tall, centred vertically in the edit, and is mapped to global
    // screen coordinates.
    const int top = (edit->height() - metrics.height()) / 2;
    return QRect(edit->mapToGlobal(QPoint(x, top)), QSize(width, metrics.height()));
}

int AccessibleLineEdit::offsetAtPoint(const QPoint& point) const
{
    const QPoint local = lineEdit()->mapFromGlobal(point);
    // A point outside the edit gives -1 rather than the nearest caret position.
    if (!lineEdit()->rect().contains(local))
        return -1;
    return lineEdit()->cursorPositionAt(local);
}

void AccessibleLineEdit::scrollToSubstring(int startIndex, int endIndex)
{
    // The caret goes to the end first and then to the start, so the edit scrolls the end into view
    // and then the start, and the start stays visible when the range is wider than the edit.
    lineEdit()->setCursorPosition(endIndex);
    lineEdit()->setCursorPosition(startIndex);
}

QString AccessibleLineEdit::attributes(int offset, int* startOffset, int* endOffset) const
{
    // The edit draws its whole text in one font and colour: one run, with no
    // attributes of its own, from the first character to the last.
    const int count = characterCount();
    // The end offset itself may be asked about; only offsets outside 0..count have no run.
    if (offset < 0 || offset > count) {
        *startOffset = *endOffset = -1;
        return {};
    }
    *startOffset = 0;
    *endOffset = count;
    return {};
}

void AccessibleLineEdit::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, QString());
}

void AccessibleLineEdit::insertText(int offset, const QString& text)
{
    replaceText(offset, offset, text);
}

void AccessibleLineEdit::replaceText(int startOffset, int endOffset, const QString& text)
{
    const int count = characterCount();
    // Out-of-range or reversed offsets, or an edit that a person could not type into, leave the
    // text as it is, and no error is reported.
    if (!acceptsEdits() || startOffset < 0 || endOffset > count || startOffset > endOffset)
        return;
    // Inserting nothing at a point returns before the caret is moved.
    if (startOffset == endOffset && text.isEmpty())
        return;
    QLineEdit* edit = lineEdit();
    // An empty range only places the caret for insert(); a range with text in it is selected, so
    // that insert() replaces it and del() removes it.
    if (startOffset == endOffset)
        edit->setCursorPosition(startOffset);
    else
        edit->setSelection(startOffset, endOffset - startOffset);
    if (text.isEmpty())
        edit->del();
    else
        edit->insert(text);
}
