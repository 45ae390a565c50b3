/*
 * Counts and cuts text by grapheme clusters with QTextBoundaryFinder. cutInsertion builds on count
 * and left to trim only the newly inserted part of an edit until the whole text fits the limit,
 * keeping the unchanged head and tail as they were.
 */
#include "CharacterLimit.h"

#include <QTextBoundaryFinder>

namespace CharacterLimit {

qsizetype count(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype n = 0;
    // The boundary at 0 is never counted and toNextBoundary gives -1 past the end, so an "e" with
    // a combining accent counts 1 and an empty string 0.
    while (finder.toNextBoundary() > 0)
        ++n;
    return n;
}

QString left(const QString& text, qsizetype n)
{
    if (n <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

QString cutInsertion(const QString& before, const QString& after, qsizetype limit, int* cursor)
{
    // An edit that already fits is kept whole.
    if (count(after) <= limit)
        return after;

    // Find what was inserted: the part of `after` outside the longest common
    // prefix and suffix with `before`, widened so neither end splits a
    // surrogate pair.
    const qsizetype shortest = qMin(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < shortest && before.at(prefix) == after.at(prefix))
        ++prefix;
    if (prefix > 0 && after.at(prefix - 1).isHighSurrogate())
        --prefix;
    qsizetype suffix = 0;
    while (suffix < shortest - prefix
           && before.at(before.size() - 1 - suffix) == after.at(after.size() - 1 - suffix))
        ++suffix;
    if (suffix > 0 && after.at(after.size() - suffix).isLowSurrogate())
        --suffix;

    const QString head = after.left(prefix);
    const QString tail = after.right(suffix);
    const QString inserted = after.mid(prefix, after.size() - prefix - suffix);

    // The first guess counts head and tail apart; joined to the insertion, clusters can merge or
    // split at the seams, so the loop takes one more character off until the count fits. E.g.
    // limit 5, head and tail 3 characters: keep starts at 2.
    qsizetype keep = qMax<qsizetype>(0, limit - count(head + tail));
    QString result = head + left(inserted, keep) + tail;
    while (keep > 0 && count(result) > limit) {
        --keep;
        result = head + left(inserted, keep) + tail;
    }
    if (count(result) > limit)
        result = left(result, limit); // the old text alone was already too long
    if (cursor)
        *cursor = int(qMin(result.size(), head.size() + left(inserted, keep).size()));
    return result;
}

} // namespace CharacterLimit
