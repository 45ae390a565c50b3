#pragma once

#include "TbsSkinControl.h"

#include <QPlainTextEdit>

// A multi-line box of plain text. The window's tips box is one, always
// disabled: it shows the lines that fit and never scroll bars.
class TbsSkinMemo : public QPlainTextEdit, public TbsSkinControl
{
    Q_OBJECT
public:
    explicit TbsSkinMemo(QWidget* parent = nullptr);

protected:
    void skinChanged() override;
};
