#include "SkinFonts.h"

#include <QFont>
#include <QStringList>

void installSkinFontSubstitutes()
{
    // A Ming face with embedded 12 px bitmaps comes closest to the crisp
    // Song face the window was drawn with; the bitmap Song is the next best.
    QFont::insertSubstitutions(QStringLiteral("宋体"), {QStringLiteral("AR PL UMing TW"),
                                                        QStringLiteral("WenQuanYi Bitmap Song")});
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")});
}
