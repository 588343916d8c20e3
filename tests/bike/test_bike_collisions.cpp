// Shapes meeting shapes: sphere pairs, a bike against a statue, and bikes against each other
// with the crash immunity a collision hands out.
#include "bike/shape_contacts.h"
#include "race/race_start.h"
#include "tests/bike/dynamics_world.h"
#include "world/shape.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

const char BIKE[] = "av250(2009)";
const float IDENTITY[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

ShapeSphere sphere(float x, float y, float z, float r)
{
    return ShapeSphere{{x, y, z}, r, 1, 5000, 500};
}

// A one-sphere shape and its placed copy, as a statue has them.
struct OneSphere {
    explicit OneSphere(float radius)
    {
        source.count = 1;
        source.spheres = &local;
        source.bounding_radius = radius;
        local = placed = sphere(0, 0, 0, radius);
        copy = source;
        copy.spheres = &placed;
        copy.source = &source;
    }
    Shape source{}, copy{};
    ShapeSphere local{}, placed{};
};

// Every body of the bike moving along its heading (yaw as placed) at speed, wheels rolling.
void launch(Bike *b, float speed, float yaw)
{
    float vx = -speed * sinf(yaw), vz = -speed * cosf(yaw);
    for (dBodyID body : b->bodies)
        dBodySetLinearVel(body, vx, 0, vz);
    const float radius[2] = {b->def.front_wheel.ring_radius, b->def.rear_wheel.ring_radius};
    for (int k = 0; k < 2; k++) {
        dBodyID wheel = b->bodies[BODY_FRONT_WHEEL + k];
        dVector3 w;
        dBodyVectorToWorld(wheel, -speed / radius[k], 0, 0, w);
        dBodySetAngularVel(wheel, w[0], w[1], w[2]);
    }
}

float frame_distance(const Bike *a, const Bike *b)
{
    const dReal *p = dBodyGetPosition(a->bodies[BODY_FRAME]);
    const dReal *q = dBodyGetPosition(b->bodies[BODY_FRAME]);
    return (float)sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[2] - q[2]) * (p[2] - q[2]));
}

TEST(SphereContact, OverlapNormalAndForceLimit)
{
    DynamicsWorld world;
    dBodyID a = dBodyCreate(physics_world), b = dBodyCreate(physics_world);
    WheelContact out;

    ShapeSphere s1 = sphere(0, 0, 0, 1), touching = sphere(2, 0, 0, 1);
    EXPECT_EQ(contact_sphere_sphere(&s1, a, &touching, b, 0, &out), 0);

    // Concentric spheres still get a usable direction.
    ShapeSphere same = sphere(0, 0, 0, 0.5f);
    ASSERT_EQ(contact_sphere_sphere(&s1, a, &same, b, 0, &out), 1);
    EXPECT_FLOAT_EQ(out.normal[1], 1);
    EXPECT_FLOAT_EQ(out.depth, 1.5f);
    for (float v : out.point)
        EXPECT_TRUE(isfinite(v));

    // Deep overlap as forces: clamped, and a disabled body gets none.
    dBodySetForce(a, 0, 0, 0);
    dBodySetForce(b, 0, 0, 0);
    dBodyDisable(a);
    ShapeSphere deep = sphere(0.1f, 0, 0, 1);
    ASSERT_EQ(contact_sphere_sphere(&s1, a, &deep, b, 1, nullptr), 1);
    EXPECT_FLOAT_EQ((float)dBodyGetForce(b)[0], 1000);
    EXPECT_FLOAT_EQ((float)dBodyGetForce(a)[0], 0);
    dBodyDestroy(a);
    dBodyDestroy(b);
}

// A statue at the rider's height straight ahead: struck fast, the rider falls off; slowly, it
// is only pushed.
// Many overlapping spheres of two bodies add no more joints than the cap, yet still report.
TEST(SphereContact, PairOfBodiesAddsAtMostTheCapOfJoints)
{
    DynamicsWorld world;
    dBodyID a = dBodyCreate(physics_world), b = dBodyCreate(physics_world);
    const int count = 3 * SHAPE_PAIR_MAX_CONTACTS;
    ShapeSphere spheres_a[count], spheres_b[count];
    for (int i = 0; i < count; i++) {
        spheres_a[i] = sphere(0.01f * i, 0, 0, 1);
        spheres_b[i] = sphere(0, 0.01f * i, 0.5f, 1);
    }
    Shape shape_a{}, shape_b{}; // cached shapes: their spheres are already where they meet
    shape_a.count = shape_b.count = count;
    shape_a.spheres = spheres_a;
    shape_b.spheres = spheres_b;
    shape_a.bounding_radius = shape_b.bounding_radius = 2;
    const float at[3] = {0, 0, 0};
    for (int as_force = 0; as_force < 2; as_force++) {
        EXPECT_EQ(contact_shape_shape(&shape_a, a, at, IDENTITY, &shape_b, b, at, IDENTITY,
                                      as_force),
                  1);
    }
    EXPECT_EQ(dBodyGetNumJoints(a), (int)SHAPE_PAIR_MAX_CONTACTS);
}

TEST(BikeCollisions, StatueStrikesTheRider)
{
    const struct {
        float speed;
        bool crashes;
    } cases[] = {{25, true}, {8, false}};
    for (const auto &c : cases) {
        DynamicsWorld world;
        world.ground([](float, float) { return 10.0f; }, 8, 4);
        Bike *b = world.add_bike(BIKE, 500, 500, 0);
        const dReal *r = dBodyGetPosition(b->bodies[BODY_RIDER]);
        OneSphere statue(1.0f);
        float at[3] = {(float)r[0], (float)r[1] + 0.5f, (float)r[2] - 6};
        launch(b, c.speed, 0);
        int bits = 0;
        bool crashed = false;
        for (int k = 0; k < 128 && !crashed; k++) {
            bits |= bike_collide_object(b, &statue.copy, nullptr, at, IDENTITY);
            world.tick();
            crashed = b->crash_timer > 0;
        }
        EXPECT_TRUE(bits & PART_RIDER) << c.speed;
        EXPECT_EQ(crashed, c.crashes) << c.speed;
        const dReal *p = dBodyGetPosition(b->bodies[BODY_RIDER]);
        EXPECT_GT(p[2], at[2]) << "the rider passed through at " << c.speed;
    }
}

// Two bikes driven into each other: they touch, push apart instead of passing through, and
// the immunity follows who ran into whom.
TEST(BikeCollisions, BikesCollideWithImmunity)
{
    const struct {
        const char *name;
        float speed_b, yaw_b; // b starts 12 ft ahead of a, which rides at 20 ft/s
        float immunity_a, immunity_b;
    } cases[] = {
        {"head-on", 20, (float)M_PI, 192, 192},
        {"rear-end into a standing bike", 0, 0, 256, 0},
    };
    for (const auto &c : cases) {
        DynamicsWorld world;
        world.ground([](float, float) { return 10.0f; }, 8, 4);
        Bike *a = world.add_bike(BIKE, 500, 520, 0);
        Bike *b = world.add_bike(BIKE, 500, 505 - (c.yaw_b == 0 ? 3 : 0), c.yaw_b);
        launch(a, 20, 0);
        launch(b, c.speed_b, c.yaw_b);
        int k = 0;
        while (k < 256 && a->last_bike_collision_tick < 0) {
            world.tick();
            k++;
        }
        ASSERT_GE(a->last_bike_collision_tick, 0) << c.name;
        EXPECT_EQ(b->last_bike_collision_tick, a->last_bike_collision_tick);
        // One tick of decay has run since the collision.
        EXPECT_NEAR(a->crash_immunity, c.immunity_a - (c.immunity_a > 0), 0.5f) << c.name;
        EXPECT_NEAR(b->crash_immunity, c.immunity_b - (c.immunity_b > 0), 0.5f) << c.name;
        float closest = frame_distance(a, b);
        for (int t = 0; t < 128; t++) {
            world.tick();
            closest = fminf(closest, frame_distance(a, b));
        }
        EXPECT_GT(closest, 2.0f) << c.name << ": the frames passed into each other";
        EXPECT_LT(a->crash_immunity, c.immunity_a) << c.name;
    }
}

// A bike's second collision in one tick pushes with forces and leaves no joint behind.
TEST(BikeCollisions, SecondCollisionInATickActsThroughForces)
{
    DynamicsWorld world;
    world.ground([](float, float) { return 10.0f; }, 8, 4);
    Bike *a = world.add_bike(BIKE, 500, 500, 0);
    Bike *b = world.add_bike(BIKE, 500.5f, 500, 0);
    int hit = bike_collide_bike(a, b, 0);
    ASSERT_NE(hit, 0);
    EXPECT_GT(joints_between(a->bodies[BODY_FRAME], b->bodies[BODY_FRAME], dJointTypeContact), 0);
    dJointGroupEmpty(contact_group);
    ASSERT_NE(bike_collide_bike(a, b, 0), 0);
    EXPECT_EQ(joints_between(a->bodies[BODY_FRAME], b->bodies[BODY_FRAME], dJointTypeContact), 0);
    const dReal *f = dBodyGetForce(b->bodies[BODY_FRAME]);
    EXPECT_GT(fabs(f[0]) + fabs(f[1]) + fabs(f[2]), 0);
    // Standing bikes get no immunity.
    EXPECT_EQ(a->crash_immunity, 0);
    EXPECT_EQ(b->crash_immunity, 0);
    dJointGroupEmpty(contact_group);
}

int contact_joints(const Bike *b)
{
    int n = 0;
    for (dBodyID body : b->bodies)
        for (int i = 0; i < dBodyGetNumJoints(body); i++)
            n += dJointGetType(dBodyGetJoint(body, i)) == dJointTypeContact;
    return n;
}

float distance(const float a[3], const float b[3])
{
    return sqrtf((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                 (a[2] - b[2]) * (a[2] - b[2]));
}

// Whatever lies outside a bike's bound (its sphere or its box, also narrowed to the placed
// spheres) touches none of its parts: another bike, turned any way, slid in from outside until
// the two first touch, and a statue's shape anywhere about it.
TEST(BikeCollisions, NothingOutsideABikesBoundTouchesIt)
{
    DynamicsWorld world;
    world.ground([](float, float) { return 10.0f; }, 8, 4);
    Bike *a = world.add_bike(BIKE, 500, 500, 0.3f);
    uint32_t seed = 7;
    auto draw = [&](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * (float)(seed >> 8) / 16777216.0f;
    };
    BikeBound bound_a, bound_b, tight_a;
    bike_bound(a, &bound_a);
    const float STEP = 1.0f / 64; // ft
    int touches = 0;
    float closest_miss = 1e9f; // of the bounds' gap while apart
    for (int k = 0; k < 60; k++) {
        Bike *b = world.add_bike(BIKE, 490, 490, draw(-3.2f, 3.2f));
        bike_bound(b, &bound_b);
        float angle = draw(-3.2f, 3.2f), lift = draw(-1, 1.5f);
        float dir[3] = {cosf(angle), 0, sinf(angle)};
        float start = bound_a.radius + bound_b.radius + 0.5f;
        bike_translate(b, bound_a.centre[0] - bound_b.centre[0] + start * dir[0],
                       bound_a.centre[1] - bound_b.centre[1] + lift,
                       bound_a.centre[2] - bound_b.centre[2] + start * dir[2]);
        for (float along = start; along > 0.5f; along -= STEP) {
            // The pairs' bounds: narrowed to the placed spheres.
            bike_bound(b, &bound_b);
            bike_bound_tighten(b, &bound_b);
            bike_bound(a, &tight_a);
            bike_bound_tighten(a, &tight_a);
            current_tick++;
            int before = contact_joints(a);
            int bits = bike_collide_bike(a, b, 0);
            dJointGroupEmpty(contact_group);
            bool meets = bike_bounds_meet(&tight_a, &bound_b);
            if (!meets) {
                ASSERT_EQ(bits, 0) << k << " at " << along;
                EXPECT_EQ(contact_joints(a), before);
                // How far apart the bounds are: their spheres' gap or their boxes'.
                float gap = distance(tight_a.centre, bound_b.centre) - tight_a.radius -
                            bound_b.radius;
                for (int axis = 0; axis < 3; axis++)
                    gap = fmaxf(gap, fmaxf(tight_a.low[axis] - bound_b.high[axis],
                                           bound_b.low[axis] - tight_a.high[axis]));
                closest_miss = fminf(closest_miss, gap);
            }
            if (bits) {
                touches++;
                break;
            }
            bike_translate(b, -STEP * dir[0], 0, -STEP * dir[2]);
        }
        world.bikes.pop_back();
        bike_destroy(b);
    }
    EXPECT_GT(touches, 40);
    EXPECT_LT(closest_miss, STEP) << "the slides start outside the bounds";

    OneSphere statue(1.5f);
    int statue_touches = 0;
    for (int k = 0; k < 2000; k++) {
        const float at[3] = {500 + draw(-6, 6), bound_a.centre[1] + draw(-4, 4), 500 + draw(-6, 6)};
        current_tick++;
        int bits = bike_collide_object(a, &statue.copy, nullptr, at, IDENTITY);
        dJointGroupEmpty(contact_group);
        if (!bike_bound_meets(&bound_a, at, statue.source.bounding_radius)) {
            ASSERT_EQ(bits, 0) << k;
        }
        statue_touches += bits != 0;
    }
    EXPECT_GT(statue_touches, 100);
}

} // namespace
