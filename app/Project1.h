#pragma once

class Application;
class Clock;
class RegionalSettings;
class UrlOpener;

// Runs the program from start to end and returns its exit code. The clock is
// the program's only notion of "now"; nullptr means the system's.
int runVelmora(int argc, char** argv, Clock* clock = nullptr);

// Builds the program's two windows the way a start builds them: the main
// window, then the pop-up, both hidden and owned by the application, with
// what keeps them in the desktop (the taskbar entry, their window states,
// their memory at rest). The program does it once; the tests do it the same
// way. The application destroys them again (Application::destroyForms()).
void createWindows(Application& app, Clock& clock, RegionalSettings& regional,
                   UrlOpener& urlOpener);
