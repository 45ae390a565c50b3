/*
 * Gives the plain-text box the skin's style and field colour, in both enabled and disabled states,
 * without scroll bars or wrapping.
 */
#include "TbsSkinMemo.h"

#include "TbsSkinData.h"

#include <QGuiApplication>

TbsSkinMemo::TbsSkinMemo(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::NoWrap);
}

void TbsSkinMemo::skinChanged()
{
    const TbsSkinData* skin = skinData();
    // Without a skin, the box keeps its current look.
    if (!skin)
        return;
    setStyle(skin->style());
    QPalette colors = palette();
    colors.setColor(QPalette::Base, skin->memo.field);
    colors.setColor(QPalette::Disabled, QPalette::Base, skin->memo.field);
    // Disabled, it writes in the system's grey, not the skin's.
    colors.setColor(QPalette::Disabled, QPalette::Text,
                    QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text));
    setPalette(colors);
}
