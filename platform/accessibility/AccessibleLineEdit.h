#pragma once

#include <QAccessibleWidget>

class QLineEdit;

// What a screen reader reads of a single-line edit. Qt 6.4's own interface
// for QLineEdit reports every text attribute run as empty (start and end at
// the offset asked for); Orca joins those runs into the text it speaks and
// so drops the last character of every edit. Here the whole text is one run.
class AccessibleLineEdit : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface
{
public:
    explicit AccessibleLineEdit(QLineEdit* edit);

    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString& text) override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType t) override;

    // QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    // QAccessibleEditableTextInterface: edits go through the edit's own
    // editing, so its validator (a length limit) holds for them too, and an
    // edit that a person could not type into refuses them.
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

private:
    QLineEdit* lineEdit() const;
    QString shownText() const;
    bool acceptsEdits() const;
    // The x position, in the edit's coordinates, of the boundary before
    // character `offset` as the edit draws it now (scrolled or not).
    int boundaryX(int offset) const;
};
