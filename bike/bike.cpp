// The bike instance. No bike can be built yet, so there is never one to destroy; the physics
// world and the contact group that bikes live in are made and freed by start-up and shut-down.
#include "bike/bike.h"

dWorldID physics_world;
dJointGroupID contact_group;

void bike_destroy(Bike *bike)
{
    (void)bike;
}
