/*
 * Gives the abstract Clock its default destructor, defined out of line.
 */
#include "Clock.h"

Clock::~Clock() = default;
