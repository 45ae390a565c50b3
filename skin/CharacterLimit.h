#pragma once

#include <QString>

// Counting and cutting text by characters as a person sees them (grapheme
// clusters), so a cut never splits a surrogate pair or strips an accent.
namespace CharacterLimit {

qsizetype count(const QString& text);

// The first n characters of text.
QString left(const QString& text, qsizetype n);

// The text an edit ends up with when an edit turned `before` into `after`
// and at most `limit` characters are allowed: the newly inserted part is cut
// from its end until the whole fits. `cursor` is moved to the end of what
// was kept of the insertion.
QString cutInsertion(const QString& before, const QString& after, qsizetype limit,
                     int* cursor = nullptr);

} // namespace CharacterLimit
