#include "Project1.h"

#include "Application.h"
#include "RegionalSettings.h"
#include "SkinFonts.h"
#include "SystemClock.h"
#include "TerminationSignals.h"
#include "Unit1.h"
#include "Unit2.h"

#include <memory>

int runVelmora(int argc, char** argv, Clock* clock)
{
    // The program takes no command line: Qt is not shown the arguments
    // either, so none of its own options (-style, -reverse, ...) apply.
    int qtArgc = argc > 0 ? 1 : 0;
    Application app(qtArgc, argv);
    app.setApplicationName(QStringLiteral("velmora"));
    app.setApplicationDisplayName(QStringLiteral("Velmora"));
    installSkinFontSubstitutes();

    std::unique_ptr<SystemClock> systemClock;
    if (!clock) {
        systemClock = std::make_unique<SystemClock>();
        clock = systemClock.get();
    }
    RegionalSettings regional;

    // A log-out or shutdown ends the loop without closing the main window.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &app,
                     [] { QCoreApplication::exit(0); });

    app.createForm(Form1, *clock, regional);
    app.createForm(Form2);
    Form1->showAtDesignPlace();
    app.exec();

    app.destroyForms();
    Form2 = nullptr;
    Form1 = nullptr;
    return 0;
}
