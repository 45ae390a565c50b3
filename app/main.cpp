/*
 * Runs the program on the system clock and returns its exit code.
 */
#include "Project1.h"

int main(int argc, char** argv)
{
    return runVelmora(argc, argv);
}
