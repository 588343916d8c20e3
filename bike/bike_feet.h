// The fallen rider's feet: while the rider is crashed each foot is a point mass that falls,
// rests just above the ground and stays within its leg's reach of the hip.
#pragma once

#include <ode/ode.h>

struct Bike;

// Once per simulated tick (and per applied state of a replayed bike): lowers the dab level and,
// while crashed, moves both feet.
void bike_update_foot_points(Bike *bike);

// Keeps a foot within reach of the hip (a world point of body): outside, it goes onto that
// sphere and takes the hip's speed along the leg.
void bike_foot_reach(dBodyID body, const float hip[3], float reach, float foot[3],
                     float velocity[3]);
// Keeps a foot on the side of the plane (point, unit normal) the normal points to: behind it,
// it goes onto the plane and takes the body's speed there across the plane.
void bike_foot_plane(dBodyID body, const float point[3], const float normal[3], float foot[3],
                     float velocity[3]);
