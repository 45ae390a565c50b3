#pragma once

#include <chrono>
#include <functional>

class QWidget;

// Runs `work` once, right after the window's first frame is on screen: the
// window system has exposed the window and it has been painted. Work that the
// first frame does not need waits until then, so that the window shows as
// early as it can. Should the window not be exposed within `latest` (a window
// that is not shown yet, a window manager that keeps it unmapped, a platform
// without exposure), the work runs then all the same. A window already on
// screen runs the work at the next pass of the event loop.
void afterFirstFrame(QWidget* window, std::function<void()> work,
                     std::chrono::milliseconds latest = std::chrono::seconds(1));

// Makes the window's backing store at its size and maps its pages, as its
// first paint would. Call it right after showing the window: the window
// manager takes some milliseconds to map it and expose it, time in which the
// user-interface thread waits, while a new backing store's pages, each
// mapped on first touch, are the largest single cost of the first paint.
// Nothing is drawn: the frame is painted when the window is exposed, as ever.
void prepareFirstFrame(QWidget* window);
