#include "AppId.h"
#include "BusWire.h"
#include "SessionBus.h"

#include <climits>
#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

// The program, where the build put it relative to this launcher (the same
// in the build tree and in an installed prefix).
std::string programPath()
{
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path = length > 0 ? std::string(self, size_t(length)) : std::string();
    return path.substr(0, path.rfind('/') + 1) + VELMORA_PROGRAM_FROM_LAUNCHER;
}

// A start that the running program took over ends here and now, whatever
// the loading has come to.
void handOverToRunningProgram()
{
    const BusWire::Request request{AppId, AppObjectPath,
                                   SessionBus::PlatformData::fromEnvironment()};
    if (BusWire::activate(BusWire::sessionAddress(), request, SessionBus::AnswerTimeout)
        == BusWire::Outcome::Activated)
        ::_exit(0);
}

} // namespace

// What the desktop starts as `velmora`. When Velmora runs already, it is
// handed the start, and this process ends without waiting for the Qt
// libraries to load: loading them is most of what a start costs. The
// question goes to the bus on a thread of its own while this one loads the
// program and, with it, Qt, so that a first start does not wait for the
// answer. Anything the launcher could not decide (a bus it cannot reach, no
// answer) the program decides again, in this same process, with the same
// arguments (which it ignores) and environment.
int main(int argc, char** argv)
{
    std::thread asking;
    try {
        asking = std::thread(handOverToRunningProgram);
    } catch (const std::system_error&) {
        handOverToRunningProgram();
    }
    const std::string program = programPath();
    // Resolved as a program's own libraries are when it starts: each call
    // on first use, and their symbols seen by every library loaded later.
    void* const loaded = ::dlopen(program.c_str(), RTLD_LAZY | RTLD_GLOBAL);
    if (asking.joinable())
        asking.join();
    using Main = int (*)(int, char**);
    const auto programMain = loaded ? reinterpret_cast<Main>(::dlsym(loaded, "velmora_main"))
                                    : nullptr;
    if (!programMain) {
        std::fprintf(stderr, "velmora: cannot run %s\n", ::dlerror());
        return 1;
    }
    return programMain(argc, argv);
}
