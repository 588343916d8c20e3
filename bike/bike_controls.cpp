// The bike's controls and setup. No bike can be built yet, so there is no body to give.
#include "bike/bike_controls.h"

dBodyID bike_rider_body(Bike *bike)
{
    (void)bike;
    return nullptr;
}
