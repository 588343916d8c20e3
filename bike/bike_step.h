// The bike step: one tick of everything about a bike that the physics library does not
// integrate by itself: crash and recovery, the stand-still aids, the rider's springs, fork and
// shock, then steering, engine, assists and the fallen rider's feet.
#pragma once

#include <ode/ode.h>

struct Bike;

// Once per tick for every bike, after the world step has run and contact_group was emptied.
// Everything it makes (springs, tethers, motors) goes into contact_group and, like the forces
// it adds, acts in the next world step; callers empty the group after that step, so nothing is
// left for a later one. simulated_here 0 (a bike posed from received or recorded states) only
// clears the bodies' forces and torques.
void bike_step(Bike *bike, int simulated_here);

// The rider falls off: detached from the frame, the feet seeded where they stand, and the crash
// timer started at BIKE_CRASH_TICKS. Callers check that a crash may happen.
void bike_crash(Bike *bike);

// The crash rule of a riding bike: the rider moving too fast against the frame, or a jolt.
void bike_crash_test(Bike *bike);

// Once the crash timer counts down: tethers draw the rider back into its seat, and below 320
// ticks one foot swings back over the bike.
void bike_recover(Bike *bike);

// A one-sided spring: when the world points of point_a (on body_a) and point_b (on body_b) are
// farther apart than length, one joint pulls them together.
void bike_tether(dBodyID body_a, const float point_a[3], dBodyID body_b, const float point_b[3],
                 float length);
