// Contacts between sphere-list shapes, of shapes against a wheel, and collisions of a bike with
// an object or with another bike, including the crash immunity such a collision hands out.
#pragma once

#include <ode/ode.h>

struct Bike;
struct Shape;
struct ShapeSphere;
struct WheelContact;

// Bits of the bike parts a collision reports.
enum BikePartBits {
    PART_FRAME = 1,
    PART_FRONT_WHEEL = 2,
    PART_REAR_WHEEL = 4,
    PART_FORK_UPPER = 8,
    PART_FORK_LOWER = 16,
    PART_SWINGARM = 32,
    PART_RIDER = 64,
};

// What the tests below make of a touch when they are given bodies: joints, spring forces, or
// nothing at all (a probe only reports: it writes nothing, not even a wheel's contact, so probes
// may run side by side once every shape they meet is placed).
enum { CONTACT_JOINTS = 0, CONTACT_FORCES = 1, CONTACT_PROBE = 2 };

// Two world spheres: 1 when they overlap (touching exactly is no overlap). Without either body
// only reports. Otherwise one joint in contact_group pushing body b away from a, or with
// as_force a spring-damper force of at most 1000 lb on each enabled body. out, when given,
// takes the contact's point, body a's velocity there, normal (a toward b), depth and a zeroed
// feedback. Concentric spheres take the normal +y.
int contact_sphere_sphere(const ShapeSphere *a, dBodyID body_a, const ShapeSphere *b,
                          dBodyID body_b, int as_force, WheelContact *out);

// Every sphere of a against every sphere of b, each shape at its position and rotation (3 x 3,
// row after row); joints, or with as_force spring forces. Either body may be null. 1 when any
// pair overlaps.
int contact_shape_shape(Shape *a, dBodyID body_a, const float position_a[3],
                        const float rotation_a[9], Shape *b, dBodyID body_b,
                        const float position_b[3], const float rotation_b[9], int as_force);

// The shape against a wheel's tyre tube; a wheel with no ground contact this tick takes the
// deepest touch as its contact. 1 when any sphere touches.
int contact_shape_wheel(Shape *shape, dBodyID body, const float position[3],
                        const float rotation[9], WheelContact *wheel, int as_force);

// The bike's parts against a shape; skip_front leaves out the front wheel and the fork. The
// PART_ bits that touched.
int bike_collide_shape(Bike *bike, Shape *shape, dBodyID body, const float position[3],
                       const float rotation[9], int as_force, int skip_front);

// The bike against an object (a statue; body null for a fixed one): joints, and a rider struck
// at more than 20 ft/s falls off. The PART_ bits that touched.
int bike_collide_object(Bike *bike, Shape *shape, dBodyID body, const float position[3],
                        const float rotation[9]);

// A sphere and a box round everything of a bike that a collision tests (its wheels' tubes and
// its parts' shapes), widened for rounding: when two bounds are apart no part of one can reach
// the other. The box is the tighter beside a bike.
struct BikeBound {
    float centre[3]; // the frame's position
    float radius;    // ft
    float low[3], high[3]; // the box, along the world's axes
};
void bike_bound(const Bike *bike, BikeBound *out);
// Narrows the box to boxes round the spheres of the bike's shapes as the tests place them, far
// tighter than their bounding spheres: for the pairs of bikes. Places nothing: a shape already
// placed at its pose gives its placed box, any other its own box turned to the pose.
void bike_bound_tighten(const Bike *bike, BikeBound *bound);
// Whether a bound meets a sphere; true while contact_culling is 0 and for anything not finite,
// which the part tests themselves settle.
bool bike_bound_meets(const BikeBound *bound, const float centre[3], float radius);
// Whether two bounds meet, the same way.
bool bike_bounds_meet(const BikeBound *a, const BikeBound *b);
// Places each of the bike's shapes at its body's pose, as the tests of a tick place them.
void bike_place_shapes(const Bike *bike);

// The parts of bike a against bike b; the bits of b's parts that touched a. A bike's second
// collision in a tick acts through forces. Hands out crash immunity and notes the tick.
int bike_collide_bike(Bike *a, Bike *b, int skip_other_front);
// The same with b's bound as bike_bound gives it now: a tick's bodies stand still while its
// collisions are found, so one bound a bike serves them all.
int bike_collide_bike_bounded(Bike *a, Bike *b, const BikeBound *bound, int skip_other_front);
// Whether bike_collide_bike_bounded(a, b, bound, 0) would find a touch, as a probe: with both
// bikes' shapes placed (bike_place_shapes), it only reads.
bool bike_bikes_touch(Bike *a, Bike *b, const BikeBound *bound);

// A remote bike meets nothing here; 0.
int bike_collide_remote(Bike *bike);

// The race tick's collision step for one simulated bike: the bike's terrain contacts, then every
// statue near its frame whose shape can reach it; a statue it touches takes current_tick as its
// last contact.
void statue_collide_bike(Bike *bike);
// The same with the bike's bound as bike_bound gives it now.
void statue_collide_bike_bounded(Bike *bike, const BikeBound *bound);
// The two halves of that, for bikes tested on several threads at once. The statues near the
// bike's frame whose shapes its bound meets, in the order they are met, go to near (at most max);
// their shapes are placed, so that tests running side by side only read them. The count, which
// may be more than max.
int statue_near_bike(const Bike *bike, const BikeBound *bound, int32_t *near, int max);
// The bike's terrain contacts, then the listed statues; the statues touched go to touched (room
// for count), in order. Their count.
int statue_collide_listed(Bike *bike, const int32_t *near, int count, int32_t *touched);
// The statues listed take current_tick as their last contact.
void statues_touched_now(const int32_t *touched, int count);
