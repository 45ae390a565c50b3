#pragma once

#include <new>
#include <utility>

// Creates a window whose global reference is set before its constructor
// runs: handlers that run during construction already reach the window
// through that reference. Destroy it with plain delete.
template <typename T, typename... Args>
T* createForm(T*& reference, Args&&... args)
{
    void* memory = ::operator new(sizeof(T));
    reference = static_cast<T*>(memory);
    try {
        new (memory) T(std::forward<Args>(args)...);
    } catch (...) {
        reference = nullptr;
        ::operator delete(memory);
        throw;
    }
    return reference;
}
