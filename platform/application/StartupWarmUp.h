#pragma once

#include <thread>

// Start-up steps that are mostly waiting, taken on threads of their own
// while the user-interface thread builds the windows:
//
// - reading the desktop's font configuration (every file of /etc/fonts is
//   parsed and the font caches loaded: the largest single step of the
//   start-up, which every program that draws text pays once), while the
//   application object loads the display's plugin and connects to the X
//   server. Only fontconfig is touched: Qt's own font database is built on
//   the user-interface thread as usual and finds the configuration read;
// - connecting to the session bus, while the windows' texts are laid out.
//   The connection is Qt's shared one; whoever asks for it next finds it
//   made, or waits for it instead of making another.
class StartupWarmUp
{
public:
    // Starts reading the font configuration.
    StartupWarmUp();
    // Waits for whatever is still under way.
    ~StartupWarmUp();
    StartupWarmUp(const StartupWarmUp&) = delete;
    StartupWarmUp& operator=(const StartupWarmUp&) = delete;

    // Waits for the font configuration. Call it before the first text is
    // laid out: a reading begun there while this one runs would do it all
    // again.
    void waitForFontConfig();

    // Starts connecting to the session bus. Call it once the application
    // object exists.
    void connectSessionBus();

    // Waits for every step. Call it before the application object goes.
    void finish();

private:
    std::thread m_fontConfig;
    std::thread m_sessionBus;
};
