#include "Project1.h"

#include "Accessibility.h"
#include "AppId.h"
#include "Application.h"
#include "CaretBlink.h"
#include "CoolTrayIcon.h"
#include "NormalStateHint.h"
#include "PlatformChoice.h"
#include "ProgramIcon.h"
#include "RegionalSettings.h"
#include "RestingMemory.h"
#include "SessionBus.h"
#include "SingleInstance.h"
#include "SkinFonts.h"
#include "SystemClock.h"
#include "TaskbarEntry.h"
#include "TerminationSignals.h"
#include "Unit1.h"
#include "Unit2.h"
#include "UrlOpener.h"
#include "WindowActivation.h"

#include <QDBusConnection>

#include <chrono>
#include <memory>

namespace {
// The largest icon image a window, its taskbar entry or the tray asks for.
constexpr int LargestWindowIcon = 64;
} // namespace

int runVelmora(int argc, char** argv, Clock* clock)
{
    RegionalSettings regional;
    // The startup id or activation token the desktop started us with, read
    // before Qt takes them out of the environment.
    const ActivationRequest launch = ActivationRequest::fromEnvironment();

    // The program takes no command line: Qt is not shown the arguments
    // either, so none of its own options (-style, -reverse, ...) apply.
    QtPlatformStart platform(argc > 0 ? argv[0] : nullptr);
    if (!platform.ready())
        return 1;

    // The session bus is asked, within a bounded time, before anything of
    // Qt's uses it: Qt's own first use waits for its answer without limit.
    // A running Velmora is handed the start then, before this one opens the
    // display: a second start costs the bus's round trips and no more.
    auto runningCopy = SingleInstance::HandOver::NoOwner;
    if (const std::unique_ptr<SessionBus::Probe> bus = SessionBus::open()) {
        runningCopy = SingleInstance::handOver(bus->connection(), QString::fromLatin1(AppId),
                                               QString::fromLatin1(AppObjectPath), launch);
        if (runningCopy == SingleInstance::HandOver::Taken)
            return 0;
    }

    installSkinFontSubstitutes();
    platform.startDeadline();
    Application app(platform.argc(), platform.argv());
    platform.started();
    app.setApplicationName(QStringLiteral("velmora"));
    app.setApplicationDisplayName(QStringLiteral("Velmora"));
    // Names the installed desktop entry, so that a Wayland compositor shows
    // the entry's name and icon for the program's windows.
    app.setDesktopFileName(QString::fromLatin1(AppId));

    // The name is taken only once the display is up; a running copy that
    // did not answer has been said, and this one runs on its own.
    SingleInstance instance(QDBusConnection::sessionBus(), QString::fromLatin1(AppId),
                            QString::fromLatin1(AppObjectPath));
    if (runningCopy == SingleInstance::HandOver::NoOwner
        && instance.start(launch) == SingleInstance::Start::HandedOver)
        return 0;

    // Before the first window is built. Qt 6.4 exposes the status bar, a
    // QFrame, as a frame, which a screen reader takes for a window; the
    // pop-up is a notification, announced when it shows a reminder.
    Accessibility accessibility({{QStringLiteral("TbsSkinStatusBar"), QAccessible::StatusBar},
                                 {QStringLiteral("TForm2"), QAccessible::Notification}});
    std::unique_ptr<SystemClock> systemClock;
    if (!clock) {
        systemClock = std::make_unique<SystemClock>();
        clock = systemClock.get();
    }
    DesktopUrlOpener urlOpener;
    CaretBlinkTimeout caretBlink;
    // A log-out or shutdown ends the loop without closing the main window.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &app,
                     [] { QCoreApplication::exit(0); });

    createWindows(app, *clock, regional, urlOpener);
    Form1->showAtDesignPlace();
    // The tray icon follows the window's first frame by itself (TCoolTrayIcon);
    // a second start that calls now is answered once events are dispatched.
    QObject::connect(&instance, &SingleInstance::activated, Form1,
                     [](const ActivationRequest& request) {
                         bringBack(Form1, request.startupId, request.activationToken);
                     });
    app.exec();

    app.destroyForms();
    Form2 = nullptr;
    Form1 = nullptr;
    return 0;
}

void createWindows(Application& app, Clock& clock, RegionalSettings& regional, UrlOpener& urlOpener)
{
    app.createForm(Form1, clock, regional, urlOpener);
    // The windows' icon is the tray icon's, decoded once, less its large
    // images: the window manager reads every image again each time a window
    // is mapped, and the taskbar, the frame and a window switcher need none
    // larger than 64 pixels. Set before either window has a native window.
    app.setWindowIcon(withImagesUpTo(Form1->CoolTrayIcon1->icon(), LargestWindowIcon));
    app.createForm(Form2);

    // They go with the main window, the last window destroyed.
    new TaskbarEntry(Form1, {Form2}, Form1);
    new NormalStateHint({Form1, Form2}, Form1);
    // 5 s after the start the windows have been drawn and the pop-up's slide
    // (2.5 s) is over; 5 s after a window was hidden its texts are drawn.
    auto* restingMemory = new RestingMemory(std::chrono::seconds(5), Form1);
    restingMemory->watch(Form1);
    restingMemory->watch(Form2);
}
