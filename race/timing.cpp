// Timing and laps. Not built yet: no gate crossing is seen, so no bike passes a gate.
#include "race/timing.h"

void timing_step_bike(Bike *bike)
{
    (void)bike;
}
