#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Start-up steps that are mostly waiting or reading, taken on threads of
// their own while the user-interface thread builds the windows:
//
// - reading the desktop's font configuration (every file of /etc/fonts is
//   parsed and the font caches loaded: the largest single step of the
//   start-up, which every program that draws text pays once), while the
//   application object loads the display's plugin and connects to the X
//   server;
// - as soon as the application object has connected to the display (while
//   its constructor goes on to set up the rest), building Qt's list of the
//   installed fonts from that configuration, which the first text laid out
//   would otherwise build on the user-interface thread, then whatever else
//   the caller wants done by then (font fallbacks looked up and pictures
//   decoded ahead, say);
// - connecting to the session bus, while the windows' texts are laid out.
//   The connection is Qt's shared one; whoever asks for it next finds it
//   made, or waits for it instead of making another.
//
// Nothing here touches a widget or a window: those stay on the
// user-interface thread.
class StartupWarmUp
{
public:
    // Starts reading the font configuration; onceStarted runs on the same
    // thread after the font list is built, if the application starts.
    explicit StartupWarmUp(std::function<void()> onceStarted = {});
    // Waits for whatever is still under way.
    ~StartupWarmUp();
    StartupWarmUp(const StartupWarmUp&) = delete;
    StartupWarmUp& operator=(const StartupWarmUp&) = delete;

    // Waits for the font configuration. Call it before the first text is
    // laid out: a reading begun there while this one runs would do it all
    // again.
    void waitForFontConfig();

    // Starts the font list as soon as the next application object has its
    // display, from inside its constructor. Call it right before that
    // constructor, with the fonts' substitutes in place.
    void startWithApplication();

    // The application object exists: starts the font list, if not started
    // yet, and connects to the session bus.
    void applicationStarted();

    // Waits for every step; those not begun are not taken. Call it before
    // the application object goes.
    void finish();

private:
    void run();
    void start();
    static void applicationConstructing();

    std::function<void()> m_onceStarted;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_fontConfigRead = false;
    bool m_started = false;
    bool m_finishing = false;
    std::thread m_fonts;
    std::thread m_sessionBus;
};
