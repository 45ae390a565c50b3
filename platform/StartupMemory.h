#pragma once

#include <QByteArrayView>
#include <QList>

// Memory that only the start-up needed, given back once the windows are up:
// heap left free by building the windows, and the pages of font files that
// were read while the fonts were opened and the first texts drawn. A font's
// pages that are drawn from later come back from the page cache as they are
// touched again; the rest stay out of the program's resident memory.
namespace StartupMemory {

struct Range
{
    quintptr start = 0;
    quintptr end = 0;
    friend bool operator==(const Range&, const Range&) = default;
};

// The read-only mappings of font files in the text of /proc/PID/maps. Only
// these may be dropped: a read-only mapping has no page of its own that a
// later touch could not read again from the file.
QList<Range> fontMappings(QByteArrayView maps);

// Trims the heap and drops the resident pages of the process's font file
// mappings. Returns the number of mappings dropped.
qsizetype release();

} // namespace StartupMemory
