#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <vector>

// The variables that decide which display the program can open.
struct DisplayEnvironment
{
    QByteArray qtPlatform;     // QT_QPA_PLATFORM: the user's own choice of Qt platform
    QByteArray x11Display;     // DISPLAY
    QByteArray waylandDisplay; // WAYLAND_DISPLAY
    QByteArray runtimeDir;     // XDG_RUNTIME_DIR, where a Wayland socket named by a relative
                               // WAYLAND_DISPLAY lives
    QByteArray qtPluginPath;   // QT_PLUGIN_PATH, more places for Qt's platform plugins

    static DisplayEnvironment current();
};

// Asks the display servers whether they answer. Separate from the choice so
// that the choice can be tested without any display server.
class DisplayProbe
{
public:
    virtual ~DisplayProbe() = default;
    virtual bool x11Answers(const QByteArray& display) const = 0;
    // socketPath: WAYLAND_DISPLAY resolved against XDG_RUNTIME_DIR.
    virtual bool waylandAnswers(const QByteArray& socketPath) const = 0;
    virtual bool waylandPluginInstalled(const QByteArray& extraPluginPath) const = 0;
};

class SystemDisplayProbe : public DisplayProbe
{
public:
    bool x11Answers(const QByteArray& display) const override;
    bool waylandAnswers(const QByteArray& socketPath) const override;
    bool waylandPluginInstalled(const QByteArray& extraPluginPath) const override;
};

struct PlatformChoice
{
    // The Qt platform to ask for ("xcb" or "wayland"); empty leaves it to
    // QT_QPA_PLATFORM, which the user set.
    QByteArray platform;
    // Not empty when there is no display to run on: the one line to tell.
    QString noDisplay;
};

// The windows are placed at fixed places on the screen and the tray icon
// needs an XEmbed or StatusNotifierItem host; a Wayland compositor neither
// lets a client place its windows nor offers XEmbed. So wherever an X server
// is there (XWayland included) the program runs on it, on Wayland only when
// nothing else is, and always where the user told Qt to run.
PlatformChoice choosePlatform(const DisplayEnvironment& environment, const DisplayProbe& probe);

// Where a Wayland client looks for the compositor's socket.
QByteArray waylandSocketPath(const DisplayEnvironment& environment);

// Whether one of these plugin folders holds Qt's Wayland platform plugin.
bool waylandPluginIn(const QStringList& pluginRoots);

// Prepares Qt's start on the chosen platform. When there is no display it
// says so on standard error in one line and ready() is false; the caller
// then ends with a non-zero exit code.
//
// The program reads no command line, so Qt sees only the program's name and
// the chosen platform; nothing is put into the environment, where the web
// browser that the program opens would inherit it.
//
// A display server that accepts the connection and never answers would keep
// Qt's platform plugin waiting for good: from startDeadline() until
// started(), a deadline ends the program with one line on standard error.
class QtPlatformStart
{
public:
    // Long enough for an X server started on demand (XWayland) to answer.
    static constexpr std::chrono::seconds DisplayDeadline{5};

    explicit QtPlatformStart(const char* programName,
                             const DisplayEnvironment& environment = DisplayEnvironment::current(),
                             const DisplayProbe& probe = SystemDisplayProbe(),
                             std::chrono::seconds deadline = DisplayDeadline);
    ~QtPlatformStart();
    QtPlatformStart(const QtPlatformStart&) = delete;
    QtPlatformStart& operator=(const QtPlatformStart&) = delete;

    bool ready() const { return m_ready; }
    const PlatformChoice& choice() const { return m_choice; }

    // Arguments for the application object; valid while this object lives.
    int& argc() { return m_argc; }
    char** argv() { return m_argv.data(); }

    // To be called right before the application object is made, which opens
    // the display.
    void startDeadline();
    // To be called once the application object is made: the display has
    // answered, and from then on a fatal Qt message is Qt's own business
    // again.
    void started();

private:
    PlatformChoice m_choice;
    QByteArray m_display;
    std::chrono::seconds m_deadline;
    bool m_deadlineSet = false;
    bool m_ready = false;
    bool m_guarding = false;
    std::vector<QByteArray> m_arguments;
    std::vector<char*> m_argv;
    int m_argc = 0;
};
