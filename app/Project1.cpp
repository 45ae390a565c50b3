#include "Project1.h"

#include "Accessibility.h"
#include "AppId.h"
#include "Application.h"
#include "CaretBlink.h"
#include "CoolTrayIcon.h"
#include "FirstFrame.h"
#include "NormalStateHint.h"
#include "PlatformChoice.h"
#include "PngImage.h"
#include "ProgramIcon.h"
#include "RegionalSettings.h"
#include "RestingMemory.h"
#include "SessionActivation.h"
#include "SkinFonts.h"
#include "StartupWarmUp.h"
#include "SystemClock.h"
#include "TaskbarEntry.h"
#include "TerminationSignals.h"
#include "Unit1.h"
#include "Unit2.h"
#include "UrlOpener.h"
#include "WindowActivation.h"

#include <chrono>
#include <memory>

namespace {
// The largest icon image a window, its taskbar entry or the tray asks for.
constexpr int LargestWindowIcon = 64;
} // namespace

int runVelmora(int argc, char** argv, Clock* clock)
{
    // One Velmora per session. A second start hands its launcher's startup
    // id to the running program, which brings its window back, and ends
    // before the display is opened, so that it ends at once. The launcher
    // has asked already, but of two starts at the same moment only the name
    // decides which one runs. The bus answers while the start-up's first
    // steps, which open nothing, are made.
    SessionActivation activation(AppId, AppObjectPath, SessionBus::PlatformData::fromEnvironment());

    // The program takes no command line: Qt is not shown the arguments
    // either, so none of its own options (-style, -reverse, ...) apply.
    QtPlatformStart platform(argc > 0 ? argv[0] : nullptr);
    if (!platform.ready())
        return 1;
    // The banner and the small icons are decoded on the warm-up's thread
    // while the window's controls are built; whatever is not ready when it
    // is needed is decoded where it is needed, as before.
    PngPreload pictures(TForm1::picturesAtStart() + programIconFiles(LargestWindowIcon));
    installSkinFontSubstitutes();
    if (activation.start() == SessionActivation::Start::HandedOver)
        return 0;
    // Started once the bus has answered, so that the answer does not wait
    // for a core the warm-up's thread holds; the font configuration it reads
    // is not needed before the main window is built.
    StartupWarmUp warmUp([&pictures] {
        lookUpSkinFontFallbacks();
        pictures.decode();
    });
    warmUp.startWithApplication();
    Application app(platform.argc(), platform.argv());
    platform.started();
    app.setApplicationName(QStringLiteral("velmora"));
    app.setApplicationDisplayName(QStringLiteral("Velmora"));
    // Names the installed desktop entry, so that a Wayland compositor shows
    // the entry's name and icon for the program's windows.
    app.setDesktopFileName(QString::fromLatin1(AppId));
    warmUp.applicationStarted();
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
    RegionalSettings regional;
    DesktopUrlOpener urlOpener;
    CaretBlinkTimeout caretBlink;

    // A log-out or shutdown ends the loop without closing the main window.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &app,
                     [] { QCoreApplication::exit(0); });

    warmUp.waitForFontConfig();
    app.createForm(Form1, *clock, regional, urlOpener);
    // The windows' icon is the tray icon's, decoded once, less its large
    // images: the window manager reads every image again each time a window
    // is mapped, and the taskbar, the frame and a window switcher need none
    // larger than 64 pixels. Set before either window has a native window.
    app.setWindowIcon(withImagesUpTo(Form1->CoolTrayIcon1->icon(), LargestWindowIcon));
    TaskbarEntry taskbarEntry(Form1, {});
    NormalStateHint normalStateHint({Form1});
    // 5 s after the start the windows have been drawn and the pop-up's slide
    // (2.5 s) is over; 5 s after a window was hidden its texts are drawn.
    RestingMemory restingMemory(std::chrono::seconds(5));
    restingMemory.watch(Form1);
    Form1->showAtDesignPlace();
    // The pop-up is not seen before a reminder falls due, at the earliest a
    // second after a slot is armed: it is built once the main window is on
    // screen rather than before.
    afterFirstFrame(Form1, [&] {
        app.createForm(Form2);
        taskbarEntry.addWindow(Form2);
        normalStateHint.watch(Form2);
        restingMemory.watch(Form2);
    });
    QObject::connect(&activation, &SessionActivation::activated, Form1,
                     [](const ActivationRequest& request) {
                         bringBack(Form1, request.startupId, request.activationToken);
                     });
    activation.serve();
    app.exec();
    activation.withdraw();
    warmUp.finish();

    app.destroyForms();
    Form2 = nullptr;
    Form1 = nullptr;
    return 0;
}
