// Shape contacts: a bike's parts against an object's sphere-list shape.
#pragma once

#include <ode/ode.h>

struct Bike;
struct Shape;

// The bike against an object's shape placed at position with rotation (3 x 3, row after row);
// body is the object's, or null for a fixed one. The bits of the bike's parts that touched
// (1 frame, 2 front wheel, 4 rear wheel, 8 fork upper, 16 fork lower, 32 swingarm, 64 rider).
// For now nothing touches: 0.
int bike_collide_object(Bike *bike, Shape *shape, dBodyID body, const float position[3],
                        const float rotation[9]);
