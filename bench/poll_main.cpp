#include "PollClock.h"
#include "Project1.h"

// Velmora with the clock polled every millisecond: the idle-cost baseline.
int main(int argc, char** argv)
{
    PollClock clock;
    return runVelmora(argc, argv, &clock);
}
