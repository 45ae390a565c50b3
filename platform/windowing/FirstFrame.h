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
