/*
 * Keeps a skinned single-line edit within a character limit and gives it a skinned context menu.
 * QLineEdit's own limit is lifted to the largest int. Once setMaxLength gets a positive count, a
 * Limit validator is installed; it reworks each candidate text against the last accepted text,
 * which the textChanged connection records. skinChanged takes the style, palette and height from
 * the skin and passes the skin on to the menu if one exists. The menu is built on first use, and
 * its items are enabled anew each time it is asked for.
 */
#include "TbsSkinEdit.h"

#include "CharacterLimit.h"
#include "TbsSkinData.h"
#include "TbsSkinPopupMenu.h"

#include <QClipboard>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QValidator>

#include <limits>

// Every change of the text passes the validator, whether typed, pasted,
// dropped or composed by an input method, so this is the one place where the
// limit can hold for all of them.
class TbsSkinEdit::Limit : public QValidator
{
public:
    explicit Limit(TbsSkinEdit* edit)
        : QValidator(edit)
        , m_edit(edit)
    {
    }

    // The candidate is replaced by what CharacterLimit::cutInsertion makes of it from the last
    // accepted text and the limit, and pos may be moved with it. Acceptable is returned every
    // time, so a change is never refused, only shortened.
    State validate(QString& input, int& pos) const override
    {
        // A limit of 0 means none, so the input passes untouched even though the validator stays
        // installed.
        if (m_edit->m_maxLength > 0)
            input =
                CharacterLimit::cutInsertion(m_edit->m_lastText, input, m_edit->m_maxLength, &pos);
        return Acceptable;
    }

private:
    TbsSkinEdit* m_edit;
};

TbsSkinEdit::TbsSkinEdit(QWidget* parent)
    : QLineEdit(parent)
{
    // The built-in limit is raised as high as it goes so that only this class's character limit
    // applies.
    QLineEdit::setMaxLength(std::numeric_limits<int>::max());
    // m_lastText follows every accepted text, so the validator always compares against the text as
    // it stood before the change being checked.
    connect(this, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_lastText = text; });
}

void TbsSkinEdit::setMaxLength(int characters)
{
    // Negative counts become 0, which means no limit.
    m_maxLength = qMax(0, characters);
    // The validator is created once and kept; a later setMaxLength(0) leaves it installed, where
    // it lets everything through.
    if (m_maxLength > 0 && !m_limit) {
        m_limit = new Limit(this);
        setValidator(m_limit);
    }
    // A text already longer than the new limit is shortened at once rather than waiting for the
    // next edit.
    if (m_maxLength > 0)
        setText(CharacterLimit::left(text(), m_maxLength));
}

void TbsSkinEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Tab, Backtab and window activation select the whole text; a click or any other reason keeps
    // the cursor where the base class put it.
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ActiveWindowFocusReason:
        selectAll();
        break;
    default:
        break;
    }
}

void TbsSkinEdit::skinChanged()
{
    const TbsSkinData* skin = skinData();
    // Without a skin, the edit keeps whatever look it had.
    if (!skin)
        return;
    setStyle(skin->style());
    // Only the text, field and selection colours come from the skin; every other role of the
    // current palette is kept.
    QPalette colors = palette();
    colors.setColor(QPalette::Text, skin->edit.text);
    colors.setColor(QPalette::Disabled, QPalette::Text, skin->edit.disabledText);
    colors.setColor(QPalette::Base, skin->edit.field);
    colors.setColor(QPalette::Highlight, skin->colors.highlight);
    colors.setColor(QPalette::HighlightedText, skin->colors.highlightText);
    setPalette(colors);
    // The skin's border above and below the font's text height.
    resize(width(), fontMetrics().height() + 2 * skin->edit.border);
    // A menu built earlier follows the new skin; one not yet built takes the skin when contextMenu
    // creates it.
    if (m_menu)
        m_menu->setSkinData(skin);
}

TbsSkinPopupMenu* TbsSkinEdit::contextMenu()
{
    // Built once. The order of items here is what the indices below rely on: 0 undo, 1 separator,
    // 2 cut, 3 copy, 4 paste, 5 delete, 6 separator, 7 select all.
    if (!m_menu) {
        m_menu = new TbsSkinPopupMenu(this);
        m_menu->setObjectName(QStringLiteral("contextMenu"));
        m_menu->setSkinData(skinData());
        connect(m_menu->addAction(QStringLiteral("撤销")), &QAction::triggered, this,
                &QLineEdit::undo);
        m_menu->addSeparator();
        connect(m_menu->addAction(QStringLiteral("剪切")), &QAction::triggered, this,
                &QLineEdit::cut);
        connect(m_menu->addAction(QStringLiteral("复制")), &QAction::triggered, this,
                &QLineEdit::copy);
        connect(m_menu->addAction(QStringLiteral("粘贴")), &QAction::triggered, this,
                &QLineEdit::paste);
        connect(m_menu->addAction(QStringLiteral("删除")), &QAction::triggered, this,
                &QLineEdit::del);
        m_menu->addSeparator();
        connect(m_menu->addAction(QStringLiteral("全部选择")), &QAction::triggered, this,
                &QLineEdit::selectAll);
    }
    const QList<QAction*> items = m_menu->actions();
    const bool selected = hasSelectedText();
    const bool writable = !isReadOnly();
    items.at(0)->setEnabled(isUndoAvailable());
    items.at(2)->setEnabled(selected && writable);
    items.at(3)->setEnabled(selected);
    // Paste needs a writable edit and some text on the clipboard.
    items.at(4)->setEnabled(writable && !QGuiApplication::clipboard()->text().isEmpty());
    items.at(5)->setEnabled(selected && writable);
    // Select all is off when the whole text is already selected, which includes an empty edit with
    // nothing selected.
    items.at(7)->setEnabled(selectedText() != text());
    return m_menu;
}

void TbsSkinEdit::keyPressEvent(QKeyEvent* event)
{
    // Shift+F10 is the context-menu key of keyboards without one.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        // Built as a keyboard event, so contextMenuEvent opens the menu at the edit's centre, not
        // at the pointer.
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, rect().center(),
                               mapToGlobal(rect().center()));
        contextMenuEvent(&menu);
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TbsSkinEdit::contextMenuEvent(QContextMenuEvent* event)
{
    const QPoint at = event->reason() == QContextMenuEvent::Mouse ? event->globalPos()
                                                                  : mapToGlobal(rect().center());
    contextMenu()->popup(at);
    // Accepted so the request does not also go on to the parent widget.
    event->accept();
}
