#include "TbsSkinLabel.h"

TbsSkinLabel::TbsSkinLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setFocusPolicy(Qt::NoFocus);
    setWordWrap(false);
}
