// The drivetrain. Not built yet: a tick puts no drive and no brake torque on the wheels, so a
// bike only rolls where gravity takes it.
#include "bike/bike_engine.h"

void bike_engine_step(Bike *bike)
{
    (void)bike;
}
