// The bike against the ground: each wheel's torus and each part's spheres meet the height field
// as soft contact joints, with the tile's friction and rolling resistance. Also the soft contact
// rule that every joint of the dynamics is made by, and the bike module's ground height.
#pragma once

#include "platform/kova.h"

#include <ode/ode.h>
#include <stdint.h>

struct Bike;
struct Shape;
struct Terrain;
struct WheelContact;

// 1 (the default): the contact tests skip what cannot touch: the ground under a part or wheel
// that clears it, ground cells out of a wheel's or sphere's reach, pairs of bikes or a bike and
// a statue whose bounding spheres are apart, the spheres of a shape out of the other shape's
// reach, and the ring-test edges and triangles that cannot give a wheel's nearest or deepest
// contact. The contacts are exactly the same either way; 0 tests everything, to show that.
extern int contact_culling;

// The ground height under (x, z) by the terrain's own triangles; the plane y = 0 while no field
// is loaded. A NaN coordinate counts as 0.
float bike_terrain_height(const Terrain *terrain, float x, float z);

// A contact with spring kp and damping kd for one tick: soft ERP h kp / (h kp + kd) and soft
// CFM 1 / (h kp + kd), h = PHYSICS_TICK, both in the mode; mu 0 and nothing else set. The
// point, normal and depth are the caller's.
void contact_soft(dContact *contact, float kp, float kd);
// The contact as a joint in contact_group, acting in the next world step: body1 is pushed along
// the normal, body2 (null: the world) against it; the step writes the joint's forces to
// feedback when it is given. While this thread has a contact log, the contact goes there.
void contact_add(const dContact *contact, dBodyID body1, dBodyID body2,
                 dJointFeedback *feedback = nullptr);

// Contacts found on a thread of their own, kept in the order they were found: joints cannot be
// made on several threads at once, and the world step's results depend on the joints' order, so
// a tick's contacts found in parallel are made one log after another in the order a single
// thread would have made them.
struct LoggedContact {
    dContact contact;
    dBodyID body1, body2;
    dJointFeedback *feedback;
};
struct ContactLog {
    GrowArray contacts{}; // LoggedContact, made on first use
};
// Sends this thread's contact_add calls to log (null: to the world again).
void contact_log_use(ContactLog *log);
// Makes the log's contacts as joints, in order, and empties it; its memory is kept for the next.
void contact_log_make(ContactLog *log);
// The contact joints contact_add made since the last call and the constraint rows they bring to
// the world step (one, and two more with friction), for the benchmarks.
void contact_counts(int32_t *joints, int32_t *rows);

// Everything of a simulated bike against the ground, once per tick before the world step: the
// wheels, then the frame, fork, swingarm and rider shapes. Writes both WheelContacts, sets
// mishap when a part other than the frame touches, and crashes a rider that lands on its back.
// Nonzero when anything touches.
int bike_terrain_contacts(Bike *bike);

// Whether any part of the bike touches the ground, with no joint, force or change to the bike:
// for placing bikes, whose probes must not leave joints for the next world step.
int bike_terrain_touching(const Bike *bike);

// One wheel: writes its point, velocity, normal and depth (0 without contact), makes its joint
// with the tile's friction times friction_scale, and adds the rolling resistance. 1 on contact.
int contact_wheel_terrain(const Terrain *terrain, WheelContact *wheel, float friction_scale);

// The wheel's torus against the ground triangles near it: the deepest contact, with a normal
// that never points down. 1 and the outputs on contact, else 0 and the outputs untouched. A
// wheel at a position that is not finite touches nothing.
int contact_capsule_terrain(const Terrain *terrain, const WheelContact *wheel, float point[3],
                            float normal[3], float *depth);
// A sphere against the ground, the same way.
int contact_sphere_terrain(const Terrain *terrain, const float centre[3], float radius,
                           float point[3], float normal[3], float *depth);

// The tile under a world point; points beyond the edge take the edge tile.
int contact_tile_at(const Terrain *terrain, const float point[3]);
// The tile's friction at a sliding speed given squared: its curve, linear in the square of the
// speed between points, flat before the first and after the last.
float contact_tile_friction(const Terrain *terrain, int tile, float speed2);
// The tile's rolling resistance (a, b) at a rolling speed, linear in the speed between points.
void contact_tile_roll(const Terrain *terrain, int tile, float speed, float roll[2]);

// A shape copy (shape_instance) placed at position with rotation (3 x 3, row after row) against
// the ground: the copy's world spheres are updated, and with a body each touching sphere gets a
// joint (its mu, spring 2500, damping 250) between the body and the world. 1 when any touches.
int contact_shape_terrain(Shape *shape, dBodyID body, const float position[3],
                          const float rotation[9], const Terrain *terrain);
