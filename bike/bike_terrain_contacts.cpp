// The bike's ground contacts: nothing yet, so a bike meets the ground through no joint.
#include "bike/bike_terrain_contacts.h"

int bike_terrain_contacts(Bike *bike)
{
    (void)bike;
    return 0;
}
