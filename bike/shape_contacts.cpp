// Shape contacts and collisions between bikes. Not built yet: shapes never meet each other, so a
// crashed rider passes through its own bike, bikes pass through each other and through statues.
#include "bike/shape_contacts.h"

int contact_shape_shape(Shape *a, dBodyID body_a, const float position_a[3],
                        const float rotation_a[9], Shape *b, dBodyID body_b,
                        const float position_b[3], const float rotation_b[9], int as_force)
{
    (void)a;
    (void)body_a;
    (void)position_a;
    (void)rotation_a;
    (void)b;
    (void)body_b;
    (void)position_b;
    (void)rotation_b;
    (void)as_force;
    return 0;
}

int bike_collide_bike(Bike *a, Bike *b, int skip_other_front)
{
    (void)a;
    (void)b;
    (void)skip_other_front;
    return 0;
}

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
