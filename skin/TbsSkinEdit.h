#pragma once

#include <QLineEdit>

// A single-line edit. Its length limit counts characters as a person sees
// them; QLineEdit's own limit counts UTF-16 units and cuts every text at
// 32767, which would lose part of a long pasted message.
class TbsSkinEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(int maxLength READ maxLength WRITE setMaxLength)
public:
    explicit TbsSkinEdit(QWidget* parent = nullptr);

    // 0: no limit.
    int maxLength() const { return m_maxLength; }
    void setMaxLength(int characters);

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    class Limit;
    friend class Limit;

    int m_maxLength = 0;
    QString m_lastText;
    Limit* m_limit = nullptr;
};
