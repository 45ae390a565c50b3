#include "SkinFonts.h"

#include <QFont>
#include <QFontMetrics>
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

void lookUpSkinFontFallbacks()
{
    // A text takes the script of the letters around its digits and
    // punctuation: one text for each script.
    const QString samples[] = {QStringLiteral("00:00:00"), QStringLiteral("提醒時間")};
    // As the window's controls are designed: 9 points, drawn crisp.
    QFont song(QStringLiteral("宋体"), 9);
    song.setStyleStrategy(QFont::NoAntialias);
    const QFontMetrics metrics(song);
    for (const QString& sample : samples)
        metrics.horizontalAdvance(sample);
    // The application's font, which Qt tries after a family it lacks.
    QFontMetrics(QFont()).horizontalAdvance(samples[0]);
}
