#include "HeapHeadroom.h"

#include <cstdlib>
#include <system_error>

#include <malloc.h>
#include <unistd.h>

namespace {
// Above the block, a window's image and the biggest font table we draw with
// (the Song face's 400 KiB bitmap index), with room to spare.
constexpr int OwnMappingAbove = 4 << 20;
} // namespace

HeapHeadroom::HeapHeadroom(std::size_t bytes)
    : m_size(bytes)
{
    if (bytes == 0)
        return;
    // Otherwise a block this large is a mapping of its own, unmapped when
    // freed, and so are the large allocations that are to reuse it.
    ::mallopt(M_MMAP_THRESHOLD, OwnMappingAbove);
    m_block = static_cast<char*>(std::malloc(bytes));
    if (!m_block)
        return;
    const long page = ::sysconf(_SC_PAGESIZE);
    const std::size_t step = page > 0 ? std::size_t(page) : 4096;
    char* const block = m_block;
    try {
        // One write a page makes the page the process's own; volatile, so
        // that no write is left out as unread.
        m_touching = std::thread([block, bytes, step] {
            volatile char* const pages = block;
            for (std::size_t offset = 0; offset < bytes; offset += step)
                pages[offset] = 0;
        });
    } catch (const std::system_error&) {
        std::free(m_block);
        m_block = nullptr;
    }
}

HeapHeadroom::~HeapHeadroom()
{
    release();
}

void HeapHeadroom::release()
{
    if (m_touching.joinable())
        m_touching.join();
    std::free(m_block);
    m_block = nullptr;
}
