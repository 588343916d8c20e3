// Auto pilot drive. No robot drives yet: it keeps the controls its bike was given, so it stands
// on the gate, and with no path there is nothing to slow down after the finish.
#include "race/autopilot_drive.h"

void autopilot_drive(Bike *bike)
{
    (void)bike;
}

float autopilot_path_progress(const Bike *bike)
{
    (void)bike;
    return 0;
}

void autopilot_finish(Bike *bike)
{
    (void)bike;
}
