/*
 * Gives memory back when the program goes idle. A single-shot timer starts at construction and
 * starts again each time a watched window is hidden. When it fires, release trims the malloc heap,
 * reads /proc/self/maps in full, and asks the kernel to drop the resident pages of the mappings
 * that fontMappings picks. fontMappings splits that text into lines, and parseLine keeps only
 * private read-only mappings of files whose path ends in a font suffix.
 */
#include "RestingMemory.h"

#include <QByteArray>
#include <QEvent>
#include <QFile>
#include <QWidget>

#include <malloc.h>
#include <sys/mman.h>

namespace {

// A path counts only when it is longer than the suffix it ends with, compared case-insensitively,
// so ".TTF" matches and a bare ".ttf" does not.
bool isFontFile(QByteArrayView path)
{
    // Compressed fonts (.pcf.gz) are read, never mapped.
    static constexpr QByteArrayView Suffixes[] = {".ttf", ".ttc", ".otf", ".otc",
                                                  ".pcf", ".pfb", ".pfa", ".bdf"};
    for (QByteArrayView suffix : Suffixes) {
        if (path.size() > suffix.size()
            && path.last(suffix.size()).compare(suffix, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// One line: "start-end perms offset dev inode   path".
bool parseLine(QByteArrayView line, RestingMemory::Range& range)
{
    // Takes the field up to the next space and moves line past it. The path column is padded with
    // several spaces, so it is taken last, as the trimmed rest, rather than with next.
    const auto next = [&line]() {
        const qsizetype space = line.indexOf(' ');
        const QByteArrayView field = space < 0 ? line : line.first(space);
        line = space < 0 ? QByteArrayView() : line.sliced(space + 1);
        return field;
    };
    const QByteArrayView addresses = next();
    const QByteArrayView perms = next();
    next(); // offset
    next(); // device
    const QByteArrayView inode = next();
    const QByteArrayView path = line.trimmed();
    // Only private read-only ("r--p") mappings with a nonzero inode and an absolute font path are
    // kept, so anonymous and writable mappings are never touched.
    if (perms != "r--p" || inode == "0" || !path.startsWith('/') || !isFontFile(path))
        return false;
    const qsizetype dash = addresses.indexOf('-');
    if (dash <= 0)
        return false;
    bool startOk = false;
    bool endOk = false;
    range.start = quintptr(addresses.first(dash).toULongLong(&startOk, 16));
    range.end = quintptr(addresses.sliced(dash + 1).toULongLong(&endOk, 16));
    return startOk && endOk && range.start < range.end;
}

} // namespace

RestingMemory::RestingMemory(std::chrono::milliseconds delay, QObject* parent)
    : QObject(parent)
{
    m_rest.setSingleShot(true);
    m_rest.setInterval(delay);
    connect(&m_rest, &QTimer::timeout, this, [] { release(); });
    m_rest.start();
}

void RestingMemory::watch(QWidget* window)
{
    window->installEventFilter(this);
}

bool RestingMemory::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide)
        m_rest.start();
    return QObject::eventFilter(watched, event);
}

QList<RestingMemory::Range> RestingMemory::fontMappings(QByteArrayView maps)
{
    QList<Range> ranges;
    while (!maps.isEmpty()) {
        const qsizetype newline = maps.indexOf('\n');
        const QByteArrayView line = newline < 0 ? maps : maps.first(newline);
        maps = newline < 0 ? QByteArrayView() : maps.sliced(newline + 1);
        Range range;
        if (parseLine(line, range))
            ranges.append(range);
    }
    return ranges;
}

qsizetype RestingMemory::release()
{
    ::malloc_trim(0);
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return 0;
    // Read to the end first: /proc/self/maps is produced as it is read, and
    // must not see the mappings change underneath.
    const QByteArray text = maps.readAll();
    qsizetype dropped = 0;
    for (const Range& range : fontMappings(text)) {
        if (::madvise(reinterpret_cast<void*>(range.start), range.end - range.start, MADV_DONTNEED)
            == 0)
            ++dropped;
    }
    return dropped;
}
