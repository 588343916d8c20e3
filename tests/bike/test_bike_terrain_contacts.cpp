// Contacts against the height field: the soft contact rule, the tiles' friction and rolling
// curves, contacts on the terrain's own triangles (also beyond its edge), wild positions, the
// wheel's joint and rolling resistance, mishaps and the rider landing on its back, and probing
// without joints.
#include "bike/bike_controls.h"
#include "bike/bike_terrain_contacts.h"
#include "services/util/sim_constants.h"
#include "tests/bike/dynamics_world.h"
#include "world/shape.h"
#include "world/terrain.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

namespace {

const char BIKE[] = "av250(2009)";

// A lone wheel body of the built-in front wheel's size, for the contact tests.
struct LoneWheel {
    WheelContact contact = {};
    LoneWheel(float x, float y, float z)
    {
        contact.body = dBodyCreate(physics_world);
        dMass m;
        dMassSetSphereTotal(&m, 1, 1);
        dBodySetMass(contact.body, &m);
        dBodySetPosition(contact.body, x, y, z);
        contact.axle[0] = 1;
        contact.ring_radius = 0.8333333f;
        contact.tube_radius = 0.33333334f;
    }
    float reach() const { return contact.ring_radius + contact.tube_radius; }
};

// Heights that change from sample to sample, so a wrong diagonal shows.
float bumpy(float x, float z)
{
    int i = (int)lroundf(x / 2), j = (int)lroundf(z / 2);
    return (float)((i * 7 + j * 13) % 5) * 0.3f + 0.01f * x;
}

// Steep, uneven ground: a cell's highest corner stands well above most of its triangles.
float craggy(float x, float z)
{
    int i = (int)lroundf(x / 2), j = (int)lroundf(z / 2);
    return (float)((i * 5 + j * 11) % 7) * 0.9f + 0.05f * z;
}

// Uniform floats from a fixed seed, the same on every run.
struct Draw {
    uint32_t state = 12345;
    float operator()(float lo, float hi)
    {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * (float)(state >> 8) / 16777216.0f;
    }
};

// The wheel's ground contact with the culling off and on: the hit (1 or 0) when both agree bit
// for bit, -1 when they do not.
int same_wheel_contact(const Terrain *t, const WheelContact *wheel)
{
    float point[2][3] = {}, normal[2][3] = {}, depth[2] = {};
    int hit[2];
    for (int on = 0; on < 2; on++) {
        contact_culling = on;
        hit[on] = contact_capsule_terrain(t, wheel, point[on], normal[on], &depth[on]);
    }
    contact_culling = 1;
    bool same = hit[0] == hit[1] && memcmp(point[0], point[1], sizeof point[0]) == 0 &&
                memcmp(normal[0], normal[1], sizeof normal[0]) == 0 &&
                memcmp(&depth[0], &depth[1], sizeof depth[0]) == 0;
    return same ? hit[0] : -1;
}

// contact_culling back on however a test ends.
struct CullingOn {
    ~CullingOn() { contact_culling = 1; }
};

TEST(TerrainContacts, SoftRuleMakesSpringAndDampingOfOneTick)
{
    const struct {
        float kp, kd;
    } cases[] = {{1000, 200}, {25000, 2500}, {300, 0}, {0, 100}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kp);
        dContact contact;
        memset(&contact, 0, sizeof contact);
        contact.surface.mu = 5;
        contact_soft(&contact, c.kp, c.kd);
        double hkp = c.kp / 128.0;
        EXPECT_EQ(contact.surface.mode, dContactSoftERP | dContactSoftCFM);
        EXPECT_EQ(contact.surface.mu, 0);
        EXPECT_NEAR(contact.surface.soft_erp, hkp / (hkp + c.kd), 1e-12);
        EXPECT_NEAR(contact.surface.soft_cfm, 1 / (hkp + c.kd), 1e-12);
    }
}

TEST(TerrainContacts, TileCurvesInterpolateBetweenTheirPoints)
{
    DynamicsWorld w;
    w.ground([](float, float) { return 0.0f; });
    Terrain *t = &terrain_record;
    // Tile 0 has the default single points; tile 1 two friction points and a full roll curve.
    t->tile_friction[1][0] = 1.1f;
    t->tile_friction_key[1][0] = 10;
    t->tile_friction[1][1] = 0.9f;
    t->tile_friction_key[1][1] = 40;
    for (int j = 0; j < TERRAIN_CURVE_POINTS; j++) {
        t->tile_roll_key[1][j] = (float)(1 + 10 * j);
        t->tile_roll[1][j][0] = (float)(5 + 5 * j);
        t->tile_roll[1][j][1] = (float)(15 + 15 * j);
    }
    const struct {
        int tile;
        float speed, mu;
    } friction[] = {
        {0, 0, 1}, {0, 0.5f, 1}, {0, 100, 1},
        {1, 5, 1.1f}, {1, 25, 1.03f}, {1, 40, 0.9f}, {1, 50, 0.9f},
    };
    for (const auto &c : friction)
        EXPECT_NEAR(contact_tile_friction(t, c.tile, c.speed * c.speed), c.mu, 1e-5)
            << c.tile << " at " << c.speed;
    const struct {
        int tile;
        float speed, a, b;
    } roll[] = {
        {0, 0, 5, 15}, {0, 3, 5, 15},
        {1, 0, 5, 15}, {1, 6, 7.5f, 22.5f}, {1, 71, 40, 120}, {1, 500, 40, 120},
    };
    for (const auto &c : roll) {
        float ab[2];
        contact_tile_roll(t, c.tile, c.speed, ab);
        EXPECT_NEAR(ab[0], c.a, 1e-4) << c.tile << " at " << c.speed;
        EXPECT_NEAR(ab[1], c.b, 1e-4) << c.tile << " at " << c.speed;
    }

    // Tiles are 4 ft; beyond the edge the edge tile stands.
    int n = 1 << t->levels;
    t->tile_map[0] = 3;
    t->tile_map[n - 1] = 4;
    t->tile_map[(n - 1) * n] = 5;
    t->tile_map[5 * n + 2] = 6;
    const struct {
        float x, z;
        int tile;
    } tiles[] = {{1, 1, 3}, {-50, -50, 3}, {1e9f, -1, 4}, {-1, 1e9f, 5}, {10, 21, 6},
                 {NAN, NAN, 3}};
    for (const auto &c : tiles) {
        float p[3] = {c.x, 0, c.z};
        EXPECT_EQ(contact_tile_at(t, p), c.tile) << c.x << ", " << c.z;
    }
}

TEST(TerrainContacts, GroundIsTheTerrainsOwnTrianglesAlsoBeyondItsEdge)
{
    DynamicsWorld w;
    EXPECT_EQ(bike_terrain_height(terrain, 10, 10), 0) << "no field: the plane y = 0";
    w.ground(bumpy);
    const Terrain *t = &terrain_record;
    // Points well inside the triangles of either diagonal, in cells inside the field and
    // beyond its edges: the test of a sphere by the nearest triangle edge is only exact there.
    static const float offsets[4][2] = {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.5f, 0.25f}, {0.5f, 0.75f}};
    int touching = 0;
    for (int j = -3; j < t->samples + 3; j += 5) {
        for (int i = -3; i < t->samples + 3; i += 7) {
            for (const float *o : offsets) {
                float x = ((float)i + o[0]) * t->spacing, z = ((float)j + o[1]) * t->spacing;
                float h = terrain_height(t, x, z);
                ASSERT_EQ(bike_terrain_height(t, x, z), h);
                // A small sphere sunk 0.03 ft into the ground touches it there.
                float r = 0.05f, centre[3] = {x, h + r - 0.03f, z}, point[3], normal[3], depth;
                ASSERT_EQ(contact_sphere_terrain(t, centre, r, point, normal, &depth), 1)
                    << x << ", " << z;
                EXPECT_GT(depth, 0.02f);
                EXPECT_LT(depth, 0.04f);
                // The point is the sphere's deepest; the ground lies depth along the normal.
                float on[3];
                for (int k = 0; k < 3; k++)
                    on[k] = point[k] + normal[k] * depth;
                EXPECT_NEAR(on[1], terrain_height(t, on[0], on[2]), 2e-3f);
                EXPECT_GE(normal[1], 0);
                EXPECT_NEAR(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2],
                            1, 1e-5);
                // Lifted clear, it does not.
                centre[1] = h + 2;
                EXPECT_EQ(contact_sphere_terrain(t, centre, r, point, normal, &depth), 0);
                touching++;
            }
        }
    }
    EXPECT_GT(touching, 1500);
    EXPECT_EQ(bike_terrain_height(t, NAN, NAN), terrain_height(t, 0, 0));
}

TEST(TerrainContacts, WildPositionsTouchNothingAndReturnAtOnce)
{
    DynamicsWorld w;
    w.ground([](float, float) { return 5.0f; });
    const float wild[][3] = {
        {NAN, 5, 100}, {100, NAN, 100}, {INFINITY, 5, 100}, {100, 5, -INFINITY},
        {1e30f, 5, 1e30f}, {-1e30f, 5, 100}, {1e7f, 5, 1e7f},
    };
    for (const auto &p : wild) {
        SCOPED_TRACE(p[0]);
        LoneWheel wheel(p[0], p[1], p[2]);
        float point[3], normal[3], depth;
        EXPECT_EQ(contact_capsule_terrain(&terrain_record, &wheel.contact, point, normal, &depth),
                  0);
        EXPECT_EQ(contact_sphere_terrain(&terrain_record, p, 1, point, normal, &depth), 0);
        EXPECT_TRUE(isfinite(bike_terrain_height(&terrain_record, p[0], p[2])));
    }
    // Just beyond the edge the ground goes on.
    LoneWheel outside(-20, 5 + 1, 100);
    float point[3], normal[3], depth;
    EXPECT_EQ(contact_capsule_terrain(&terrain_record, &outside.contact, point, normal, &depth),
              1);
    EXPECT_NEAR(depth, outside.reach() - 1, 1e-4);

    // A bike thrown far away or to NaN only stops touching; the crash rules see to it.
    Bike *b = w.add_bike(BIKE, 100, 100);
    w.tick(64);
    bike_translate(b, NAN, 0, 0);
    EXPECT_EQ(bike_terrain_contacts(b), 0);
    EXPECT_EQ(b->front_contact.depth, 0);
    EXPECT_EQ(b->rear_contact.depth, 0);
}

TEST(TerrainContacts, WheelJointAndRollingResistance)
{
    DynamicsWorld w;
    w.ground([](float, float) { return 0.0f; });
    const float sunk = 0.1f; // ft of the tube in the ground: r = 0.3 of the tube radius
    const struct {
        float speed;      // ft/s along -z, rolling
        float resistance; // lb against it
    } cases[] = {{0, 0}, {0.5f, 4}, {1, 8}, {2, 8}, {10, 8}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.speed);
        LoneWheel wheel(100, 0, 100);
        dBodySetPosition(wheel.contact.body, 100, wheel.reach() - sunk, 100);
        dBodySetLinearVel(wheel.contact.body, 0, 0, -c.speed);
        ASSERT_EQ(contact_wheel_terrain(&terrain_record, &wheel.contact, 1), 1);
        EXPECT_NEAR(wheel.contact.depth, sunk, 1e-4);
        EXPECT_NEAR(wheel.contact.point[1], -sunk, 1e-4) << "the tube's deepest point";
        EXPECT_NEAR(wheel.contact.normal[1], 1, 1e-6);
        EXPECT_NEAR(wheel.contact.velocity[2], -c.speed, 1e-5);
        const dReal *f = dBodyGetForce(wheel.contact.body);
        EXPECT_NEAR(f[0], 0, 1e-6);
        EXPECT_NEAR(f[1], 0, 1e-6);
        EXPECT_NEAR(f[2], c.resistance, 1e-3) << "5 + (15 - 5) 0.3 lb, up to 1 ft/s";

        ASSERT_EQ(joints_between(wheel.contact.body, nullptr, dJointTypeContact), 1);
        EXPECT_EQ(dJointGetFeedback(dBodyGetJoint(wheel.contact.body, 0)),
                  &wheel.contact.feedback);
        dJointGroupEmpty(contact_group);

        // Clear of the ground: no contact, no joint, no force.
        dBodySetForce(wheel.contact.body, 0, 0, 0);
        dBodySetPosition(wheel.contact.body, 100, wheel.reach() + 0.01f, 100);
        EXPECT_EQ(contact_wheel_terrain(&terrain_record, &wheel.contact, 1), 0);
        EXPECT_EQ(wheel.contact.depth, 0);
        EXPECT_EQ(dBodyGetNumJoints(wheel.contact.body), 0);
        EXPECT_EQ(dBodyGetForce(wheel.contact.body)[2], 0);
    }
}

// Puts one body of a bike at ground level and every other body far above it.
void only_touching(Bike *b, int body)
{
    for (int i = 0; i < BIKE_BODIES; i++) {
        const dReal *p = dBodyGetPosition(b->bodies[i]);
        dBodySetPosition(b->bodies[i], p[0], i == body ? 0 : p[1] + 50, p[2]);
    }
}

TEST(TerrainContacts, PartsOtherThanWheelsAndFrameTouchingTheGroundAreAMishap)
{
    const struct {
        int body;
        int mishap;
    } cases[] = {
        {BODY_FRAME, 0},      {BODY_FRONT_WHEEL, 0}, {BODY_REAR_WHEEL, 0}, {BODY_FORK_UPPER, 1},
        {BODY_FORK_LOWER, 1}, {BODY_SWINGARM, 1},    {BODY_RIDER, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        DynamicsWorld w;
        w.ground([](float, float) { return 0.0f; });
        Bike *b = w.add_bike(BIKE, 100, 100);
        only_touching(b, c.body);
        EXPECT_EQ(bike_terrain_contacts(b), 1);
        EXPECT_EQ(b->mishap, c.mishap);
        EXPECT_EQ(b->crash_timer, 0) << "upright and still";
        b->mishap = 2; // counted already: stays
        bike_terrain_contacts(b);
        EXPECT_EQ(b->mishap, 2);
    }
}

TEST(TerrainContacts, RiderLandingOnItsBackAtSpeedCrashes)
{
    const struct {
        float roll;  // rad about the bike's length
        float speed; // ft/s of the rider body
        float immunity;
        bool crashes;
    } cases[] = {
        {(float)M_PI, 6, 0, true},        {(float)M_PI, 4, 0, false},
        {(float)M_PI, 6, 50, true},       {(float)M_PI, 6, -1, false},
        {1.5f, 6, 0, false},              {1.65f, 6, 0, true},
        {0, 6, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.roll << " " << c.speed << " " << c.immunity);
        DynamicsWorld w;
        w.ground([](float, float) { return 0.0f; });
        Bike *b = w.add_bike(BIKE, 100, 100);
        bike_reset(b);
        bike_rotate(b, 0, 0, 1, c.roll);
        const dReal *r = dBodyGetPosition(b->bodies[BODY_RIDER]);
        bike_translate(b, 100 - (float)r[0], 20, 100 - (float)r[2]);
        only_touching(b, BODY_RIDER);
        dBodySetLinearVel(b->bodies[BODY_RIDER], c.speed, 0, 0);
        b->crash_immunity = c.immunity;
        EXPECT_EQ(bike_terrain_contacts(b), 1);
        EXPECT_EQ(b->crash_timer, c.crashes ? BIKE_CRASH_TICKS : 0);
        EXPECT_EQ(rider_attached(b), !c.crashes);
    }
}

TEST(TerrainContacts, ProbingForPlacementLeavesNoJointsAndChangesNothing)
{
    DynamicsWorld w;
    w.ground([](float, float) { return 0.0f; });
    Bike *b = w.add_bike(BIKE, 100, 100);
    EXPECT_EQ(bike_terrain_touching(b), 0) << "placed clear of the ground";
    bike_translate(b, 0, -0.5f, 0);
    only_touching(b, BODY_RIDER);
    int joints[BIKE_BODIES];
    for (int i = 0; i < BIKE_BODIES; i++)
        joints[i] = dBodyGetNumJoints(b->bodies[i]);
    EXPECT_EQ(bike_terrain_touching(b), 1);
    for (int i = 0; i < BIKE_BODIES; i++)
        EXPECT_EQ(dBodyGetNumJoints(b->bodies[i]), joints[i]) << i;
    EXPECT_EQ(b->mishap, 0);

    EXPECT_EQ(bike_terrain_contacts(b), 1);
    EXPECT_GT(dBodyGetNumJoints(b->bodies[BODY_RIDER]), joints[BODY_RIDER]);
    EXPECT_EQ(b->mishap, 1);
}

// Skipping the triangles that whatever is tested clears, or that lie out of its reach, changes no
// contact: spheres, wheels upright or turned every way and whole parts, from sunk in the ground
// to just clear of it, most of them over a cell's highest corner, where a skip is closest to a
// real touch.
TEST(TerrainContacts, SkippingGroundThatCannotBeReachedChangesNoContact)
{
    CullingOn restore;
    DynamicsWorld w;
    w.ground(craggy);
    const Terrain *t = &terrain_record;
    Bike *b = w.add_bike(BIKE, 100, 100);
    Shape *parts[] = {b->frame_shape, b->rider_shape, b->swingarm_shape};
    LoneWheel wheel(0, 0, 0);
    Draw draw;
    int touched[3] = {}, clear[3] = {};
    for (int k = 0; k < 4000; k++) {
        // A sample corner that is the highest of its neighbours, or any point.
        int32_t i = (int32_t)draw(1, 120), j = (int32_t)draw(1, 120);
        for (int climb = 0; climb < 8; climb++)
            for (int di = -1; di <= 1; di++)
                for (int dj = -1; dj <= 1; dj++)
                    if (terrain_sample_height(t, i + di, j + dj) > terrain_sample_height(t, i, j)) {
                        i += di;
                        j += dj;
                    }
        bool over_corner = k % 4 != 0;
        float spread = over_corner ? 0.05f : 2 * t->spacing;
        float x = (float)i * t->spacing + draw(-spread, spread);
        float z = (float)j * t->spacing + draw(-spread, spread);
        float ground = over_corner ? terrain_sample_height(t, i, j) : terrain_height(t, x, z);
        // The lowest point over the ground (or the corner) below the centre.
        float above = over_corner ? draw(-0.1f, 0.1f) : draw(-0.3f, 6.5f);

        float r = draw(0.05f, 1.5f), centre[3] = {x, ground + above + r, z};
        float point[2][3] = {}, normal[2][3] = {}, depth[2] = {};
        int hit[2];
        for (int on = 0; on < 2; on++) {
            contact_culling = on;
            hit[on] = contact_sphere_terrain(t, centre, r, point[on], normal[on], &depth[on]);
        }
        ASSERT_EQ(hit[0], hit[1]) << k;
        EXPECT_EQ(memcmp(point[0], point[1], sizeof point[0]), 0) << k;
        EXPECT_EQ(memcmp(normal[0], normal[1], sizeof normal[0]), 0) << k;
        EXPECT_EQ(memcmp(&depth[0], &depth[1], sizeof depth[0]), 0) << k;
        (hit[0] ? touched : clear)[0]++;

        // Upright wheels reach their full radius straight down.
        dMatrix3 turn;
        if (k % 2)
            dRFromAxisAndAngle(turn, 0, 1, 0, draw(-3.2f, 3.2f));
        else
            dRFromAxisAndAngle(turn, draw(-1, 1), draw(-1, 1), draw(-1, 1), draw(-3.2f, 3.2f));
        dBodySetRotation(wheel.contact.body, turn);
        dBodySetPosition(wheel.contact.body, x, ground + above + wheel.reach(), z);
        int wheel_hit = same_wheel_contact(t, &wheel.contact);
        ASSERT_GE(wheel_hit, 0) << k;
        (wheel_hit ? touched : clear)[1]++;

        Shape *part = parts[k % 3];
        float rotation[9], position[3] = {x, ground + above + part->bounding_radius, z};
        for (int e = 0; e < 9; e++)
            rotation[e] = (float)turn[e / 3 * 4 + e % 3];
        for (int on = 0; on < 2; on++) {
            contact_culling = on;
            hit[on] = contact_shape_terrain(part, nullptr, position, rotation, t);
        }
        ASSERT_EQ(hit[0], hit[1]) << k;
        (hit[0] ? touched : clear)[2]++;
    }
    for (int kind = 0; kind < 3; kind++) {
        EXPECT_GT(touched[kind], 50) << kind;
        EXPECT_GT(clear[kind], 200) << kind;
    }
}

// A wheel on a ridge meets the triangles on both sides nearly as deep: the one under its lowest
// point, which the test looks at first, must not hide a deeper one, nor the first of two as deep,
// whatever the wheel's lean and turn.
TEST(TerrainContacts, AWheelOnARidgeMeetsTheSameTriangleWithAndWithoutSkipping)
{
    CullingOn restore;
    DynamicsWorld w;
    // The ridge runs along z at x = 100, a sample column; one side a little steeper.
    w.ground([](float x, float) { return 20 - (x < 100 ? 0.8f * (100 - x) : 0.8008f * (x - 100)); });
    const Terrain *t = &terrain_record;
    LoneWheel wheel(0, 0, 0);
    Draw draw;
    int touched = 0;
    for (int k = 0; k < 3000; k++) {
        float x = 100 + draw(-0.8f, 0.8f), z = draw(60, 140);
        dMatrix3 turn;
        dRFromEulerAngles(turn, draw(-0.6f, 0.6f), draw(-3.2f, 3.2f), draw(-0.6f, 0.6f));
        dBodySetRotation(wheel.contact.body, turn);
        dBodySetPosition(wheel.contact.body, x, 20 + wheel.reach() + draw(-0.6f, 0.1f), z);
        int hit = same_wheel_contact(t, &wheel.contact);
        ASSERT_GE(hit, 0) << k;
        touched += hit;
    }
    EXPECT_GT(touched, 1000);
}

} // namespace
