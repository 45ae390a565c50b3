// The machine's own noise: a bare process that sleeps until each whole
// second of the wall clock and records how late it woke, to be read beside
// figures measured in the same seconds. Runs until killed; writes a line a
// second: the second (seconds since the epoch) and the lateness in ns.
//
//   bench-wake-baseline FILE
#include <cstdio>
#include <ctime>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out)
        return 1;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    for (time_t second = now.tv_sec + 1;; ++second) {
        const timespec due{second, 0};
        ::clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &due, nullptr);
        timespec woke{};
        ::clock_gettime(CLOCK_REALTIME, &woke);
        std::fprintf(out, "%lld %lld\n", static_cast<long long>(second),
                     (woke.tv_sec - second) * 1'000'000'000LL + woke.tv_nsec);
        std::fflush(out);
    }
}
