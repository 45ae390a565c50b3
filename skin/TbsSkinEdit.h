#pragma once

#include "TbsSkinControl.h"

#include <QLineEdit>

class TbsSkinPopupMenu;

// A single-line edit. Its length limit counts characters as a person sees
// them; QLineEdit's own limit counts UTF-16 units and cuts every text at
// 32767, which would lose part of a long pasted message.
//
// Its context menu is the skinned menu, opened at the pointer by the right
// button and at the edit's centre by the context-menu key or Shift+F10.
class TbsSkinEdit : public QLineEdit, public TbsSkinControl
{
    Q_OBJECT
    Q_PROPERTY(int maxLength READ maxLength WRITE setMaxLength)
public:
    explicit TbsSkinEdit(QWidget* parent = nullptr);

    // 0: no limit.
    int maxLength() const { return m_maxLength; }
    void setMaxLength(int characters);

    // The context menu, with its items enabled for the edit's state now.
    TbsSkinPopupMenu* contextMenu();

protected:
    void skinChanged() override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    class Limit;
    friend class Limit;

    int m_maxLength = 0;
    QString m_lastText;
    Limit* m_limit = nullptr;
    TbsSkinPopupMenu* m_menu = nullptr;
};
