// Contacts between sphere-list shapes, and collisions between bikes.
#pragma once

#include <ode/ode.h>

struct Bike;
struct Shape;

// Every sphere of a against every sphere of b, each shape at its position and rotation (3 x 3,
// row after row); joints, or with as_force spring forces. Either body may be null. 1 when any
// pair overlaps.
int contact_shape_shape(Shape *a, dBodyID body_a, const float position_a[3],
                        const float rotation_a[9], Shape *b, dBodyID body_b,
                        const float position_b[3], const float rotation_b[9], int as_force);

// The parts of bike a against bike b; the bits of b's parts that touched a.
int bike_collide_bike(Bike *a, Bike *b, int skip_other_front);

// The bike against an object's shape placed at position with rotation (3 x 3, row after row);
// body is the object's, or null for a fixed one. The bits of the bike's parts that touched (1
// frame, 2 front wheel, 4 rear wheel, 8 fork upper, 16 fork lower, 32 swingarm, 64 rider).
int bike_collide_object(Bike *bike, Shape *shape, dBodyID body, const float position[3],
                        const float rotation[9]);
