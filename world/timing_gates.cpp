// Timing gates. No gate file is read yet, so both sequences stay empty.
#include "world/timing_gates.h"

int first_lap_gates;
int normal_lap_gates;
