// Roost from the wheels. Not built yet: no wheel throws anything.
#include "bike/bike_roost.h"

void bike_roost(Bike *bike, int simulated_here)
{
    (void)bike;
    (void)simulated_here;
}
