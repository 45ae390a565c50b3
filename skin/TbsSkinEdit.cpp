#include "TbsSkinEdit.h"

#include "CharacterLimit.h"

#include <QFocusEvent>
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

    State validate(QString& input, int& pos) const override
    {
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
    QLineEdit::setMaxLength(std::numeric_limits<int>::max());
    connect(this, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_lastText = text; });
}

void TbsSkinEdit::setMaxLength(int characters)
{
    m_maxLength = qMax(0, characters);
    if (m_maxLength > 0 && !m_limit) {
        m_limit = new Limit(this);
        setValidator(m_limit);
    }
    if (m_maxLength > 0)
        setText(CharacterLimit::left(text(), m_maxLength));
}

void TbsSkinEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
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
