#include "AppId.h"
#include "BusWire.h"
#include "SessionBus.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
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

} // namespace

// What the desktop starts as `velmora`. When Velmora runs already, it is
// handed the start here, before any Qt library is loaded: loading them is
// most of what a start costs. Otherwise the program runs in this process,
// with the same arguments (which it ignores) and environment; anything the
// launcher could not decide (a bus it cannot reach, no answer) the program
// decides again.
int main(int, char** argv)
{
    const BusWire::Request request{AppId, AppObjectPath,
                                   SessionBus::PlatformData::fromEnvironment()};
    if (BusWire::activate(BusWire::sessionAddress(), request, SessionBus::AnswerTimeout)
        == BusWire::Outcome::Activated)
        return 0;
    const std::string program = programPath();
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "velmora: cannot run %s: %s\n", program.c_str(), std::strerror(errno));
    return 1;
}
