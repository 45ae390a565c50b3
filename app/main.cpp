#include "Project1.h"

// What the launcher calls once it has loaded the program (Launcher.cpp).
extern "C" int velmora_main(int argc, char** argv)
{
    return runVelmora(argc, argv);
}
