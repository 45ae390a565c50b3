#pragma once

class Clock;

// Runs the program from start to end and returns its exit code. The clock is
// the program's only notion of "now"; nullptr means the system's.
int runVelmora(int argc, char** argv, Clock* clock = nullptr);
