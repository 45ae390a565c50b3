#pragma once

#include <cstddef>
#include <thread>

// Building and first drawing the main window takes about a megabyte of the
// main thread's heap: the font tables Qt copies, the window's image, the
// widgets. Every fresh page costs whoever touches it first a page fault, and
// on a virtual machine an exit to the hypervisor on top: on the machines we
// measured, 6 to 14 microseconds for each 4 KiB, a few milliseconds in all.
//
// The headroom takes a block of the main thread's heap at the start and has
// another thread touch its pages while the main thread loads Qt and opens the
// display. Released just before the window is built, the block is free heap
// again, where the window's allocations find its pages ready.
//
// For that, blocks up to a few megabytes come from the heap rather than from
// mappings of their own. What they leave free there is given back when the
// program comes to rest (RestingMemory).
class HeapHeadroom
{
public:
    // Takes `bytes` of the calling thread's heap and starts touching them.
    // Where no thread can be started, the block is not taken.
    explicit HeapHeadroom(std::size_t bytes);
    // Releases the block, if not released yet.
    ~HeapHeadroom();
    HeapHeadroom(const HeapHeadroom&) = delete;
    HeapHeadroom& operator=(const HeapHeadroom&) = delete;

    // Waits for the touching and gives the block back to the heap. Call it
    // on the thread that made the headroom.
    void release();

    // Where the block lies, while it is held; null once released or if it
    // could not be taken.
    const void* data() const { return m_block; }
    std::size_t size() const { return m_block ? m_size : 0; }

private:
    char* m_block = nullptr;
    std::size_t m_size = 0;
    std::thread m_touching;
};
