// Shape contacts: none yet, so objects stand in the bikes' way without touching them.
#include "bike/bike_shape_contacts.h"

int bike_collide_object(Bike *bike, Shape *shape, dBodyID body, const float position[3],
                        const float rotation[9])
{
    (void)bike;
    (void)shape;
    (void)body;
    (void)position;
    (void)rotation;
    return 0;
}
