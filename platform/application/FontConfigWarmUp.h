#pragma once

#include <thread>

// Reads the desktop's font configuration on a thread of its own while the
// application object is being made (loading the display's plugin, connecting
// to the X server and the session bus, which is mostly waiting), so that the
// first text the windows lay out does not have to wait for it.
//
// Reading the configuration parses every file of /etc/fonts and loads the
// font caches; it is the largest single step of the start-up, and every
// program that draws text pays it once. Only fontconfig is touched on the
// thread: Qt's own font database is built on the user-interface thread as
// usual, and finds the configuration already read.
class FontConfigWarmUp
{
public:
    // Starts reading at once.
    FontConfigWarmUp();
    // Waits for the reading to end.
    ~FontConfigWarmUp();
    FontConfigWarmUp(const FontConfigWarmUp&) = delete;
    FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

    // Waits for the reading to end. Call it before the first text is laid
    // out: a reading begun there while this one runs would do it all again.
    void wait();

private:
    std::thread m_thread;
};
