// The packed bike state: the bytes of a bike at rest, round trips of a riding bike, the status
// byte both ways, velocities derived from successive records, and extrapolation over the ground.
#include "bike/bike_controls.h"
#include "bike/bike_state.h"
#include "race/race_start.h"
#include "tests/bike/dynamics_world.h"
#include "world/terrain.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>
#include <vector>

namespace {

const char BIKE[] = "av250(2009)";

// The code of v over [lo, hi] in n bits, worked out here on its own.
uint32_t code_of(long double v, long double lo, long double hi, int bits)
{
    long double top = (long double)((1u << bits) - 1);
    long double f = (fminl(fmaxl(v, lo), hi) - lo) / (hi - lo);
    return (uint32_t)floorl(f * top);
}

uint32_t field(const uint8_t *record, int offset, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; i++)
        v |= (uint32_t)record[offset + i] << (8 * i);
    return v;
}

void put_field(uint8_t *record, int offset, int bytes, uint32_t v)
{
    for (int i = 0; i < bytes; i++)
        record[offset + i] = (uint8_t)(v >> (8 * i));
}

std::vector<uint8_t> pack(const Bike *bike)
{
    std::vector<uint8_t> r(BIKE_STATE_SIZE);
    bike_state_pack(bike, r.data());
    return r;
}

double distance(const dReal *a, const float *b)
{
    return sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                (a[2] - b[2]) * (a[2] - b[2]));
}

double distance(const dReal *a, const dReal *b)
{
    float f[3] = {(float)b[0], (float)b[1], (float)b[2]};
    return distance(a, f);
}

// A bike on a flat field 10 ft up, extent 512 ft; a second one to pose from records.
struct StateWorld : ::testing::Test {
    void SetUp() override
    {
        world.ground([](float, float) { return 10.0f; });
        bike = world.add_bike(BIKE, 100, 200);
        replay = world.add_bike(BIKE, 300, 300);
    }
    DynamicsWorld world;
    Bike *bike = nullptr, *replay = nullptr;
};

TEST(BikeState, SizesByVersion)
{
    const int cases[][2] = {{4, 26}, {5, 39}, {3, 0}, {6, 0}, {0, 0}, {-5, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(bike_state_size(c[0]), c[1]) << c[0];
}

TEST_F(StateWorld, ResetBikePacksToItsFieldCodes)
{
    bike_reset(bike);
    bike_translate(bike, 100, 20, 200);
    const BikeDef *d = &bike->def;
    float S = terrain->extent, H = terrain->min_height;
    const dReal *p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    std::vector<uint8_t> r = pack(bike);

    EXPECT_EQ(field(r.data(), 0, 3), code_of((float)p[0], 0, S, 24));
    EXPECT_EQ(field(r.data(), 3, 3), code_of((float)p[1], H, H + S, 24));
    EXPECT_EQ(field(r.data(), 6, 3), code_of((float)p[2], 0, S, 24));
    const uint32_t unit_quaternion[4] = {65535, 32767, 32767, 32767};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(field(r.data(), 9 + 2 * i, 2), unit_quaternion[i]) << "frame " << i;
        EXPECT_EQ(field(r.data(), 26 + 2 * i, 2), unit_quaternion[i]) << "rider " << i;
    }
    EXPECT_EQ(r[17], 127) << "steering straight";
    EXPECT_EQ(r[18], 255) << "swingarm fully extended";
    EXPECT_EQ(r[19], 255) << "fork fully extended";
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(field(r.data(), 20 + 2 * k, 2),
                  code_of(d->rider_position[k] - d->frame_position[k], -16, 16, 16))
            << k;
    EXPECT_EQ(r[34], 127);
    EXPECT_EQ(r[35], 127);
    EXPECT_EQ(r[36], 0) << "first gear, no dab, no throttle";
    EXPECT_EQ(field(r.data(), 37, 2), 0u);
}

TEST_F(StateWorld, RidingBikeRoundTripsWithinItsCodes)
{
    // Ridden into a turn: suspension working, wheels turning, frame leaning and yawed.
    for (int t = 0; t < 300; t++) {
        bike_set_throttle(bike, 0.7f);
        bike_set_clutch(bike, 1);
        bike_set_steer(bike, t > 150 ? 0.3f : 0);
        world.tick();
    }
    std::vector<uint8_t> a = pack(bike);
    bike_state_unpack(replay, a.data(), 5, 0);

    for (int i = 0; i < BIKE_BODIES; i++)
        EXPECT_LT(distance(dBodyGetPosition(replay->bodies[i]),
                           dBodyGetPosition(bike->bodies[i])),
                  0.05)
            << "body " << i;
    EXPECT_LT(distance(dBodyGetPosition(replay->bodies[BODY_FRAME]),
                       dBodyGetPosition(bike->bodies[BODY_FRAME])),
              1e-4);

    // Every code comes back, give or take the last step of rounding.
    std::vector<uint8_t> b = pack(replay);
    const int offsets[][2] = {{0, 3}, {3, 3},  {6, 3},  {9, 2},  {11, 2}, {13, 2}, {15, 2},
                              {17, 1}, {18, 1}, {19, 1}, {20, 2}, {22, 2}, {24, 2}, {26, 2},
                              {28, 2}, {30, 2}, {32, 2}, {34, 1}, {35, 1}, {36, 1}, {37, 2}};
    for (const auto &o : offsets)
        EXPECT_LE(abs((int)field(a.data(), o[0], o[1]) - (int)field(b.data(), o[0], o[1])), 1)
            << "offset " << o[0];
    EXPECT_GT(field(a.data(), 37, 2), 0u) << "the engine was running";
}

TEST_F(StateWorld, ValuesOutsideTheirRangesPackAtTheEdges)
{
    float S = terrain->extent;
    const dReal *f = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    dBodySetPosition(bike->bodies[BODY_FRAME], S, f[1], f[2]);
    dBodySetPosition(bike->bodies[BODY_RIDER], S + 20, f[1] - 40, f[2]);
    bike->engine_speed = 40000 / 9.549296585513721f;
    std::vector<uint8_t> rec = pack(bike);
    EXPECT_EQ(field(rec.data(), 0, 3), 16777215u);
    EXPECT_EQ(field(rec.data(), 20, 2), 65535u) << "20 ft right: 16";
    EXPECT_EQ(field(rec.data(), 22, 2), 0u) << "40 ft down: -16";
    EXPECT_EQ(field(rec.data(), 37, 2), 65535u);

    bike_state_unpack(replay, rec.data(), 5, 0);
    EXPECT_EQ(dBodyGetPosition(replay->bodies[BODY_FRAME])[0], S);
    EXPECT_FLOAT_EQ(replay->engine_speed, (float)(32768 * 2 * M_PI / 60));

    // Off the square the other way, and a NaN, both pack at the low end.
    dBodySetPosition(bike->bodies[BODY_FRAME], -5, NAN, 3);
    rec = pack(bike);
    EXPECT_EQ(field(rec.data(), 0, 3), 0u);
    EXPECT_EQ(field(rec.data(), 3, 3), 0u);
}

TEST_F(StateWorld, StatusBytePacksRidingAndCrashedStates)
{
    struct Case {
        int crash_timer, gear;
        float dab_level, throttle;
        int status;
    } cases[] = {
        {0, 0, 0, 0, 0x00},      {0, 3, 0.5f, 0.5f, 0x7b}, {0, 5, 0, 1, 0xf5},
        {0, 9, 0, 2, 0xf6},      {0, -2, 0, -1, 0x00},     {1, 2, 1, 1, 0x07},
        {128, 0, 0, 0, 0xf7},    {127, 0, 0, 0, 0xe7},     {512, 4, 1, 1, 0xf7},
        {9, 0, 0, 0, 0x07},      {10, 0, 0, 0, 0x17},
    };
    for (const Case &c : cases) {
        bike->crash_timer = c.crash_timer;
        bike->gear = c.gear;
        bike->dab_level = c.dab_level;
        bike->throttle = c.throttle;
        EXPECT_EQ(pack(bike)[36], c.status) << c.crash_timer << " " << c.gear;
    }
}

TEST_F(StateWorld, StatusByteAppliesCrashGearAndThrottle)
{
    std::vector<uint8_t> rec = pack(bike);
    struct Case {
        int status;
        int crash_timer, gear;
        float throttle;
        bool attached;
    } cases[] = {
        {0xf7, 128, 0, 0, false}, // crashed, nibble 15
        {0x07, 1, 0, 0, false},   // nibble 0
        {0x73, 0, 3, 7 / 15.0f, true}, // riding again: the rider is back on its joint
        {0x05, 0, 4, 0, true},    // gear 5 without a sixth ratio
        {0xf6, 0, 4, 1, true},    // 6 is no gear either
    };
    replay->def.gear_ratios[5] = -1;
    replay->dab = 0.7f;
    replay->flags = 0x55;
    replay->fork_spring_rate = 123;
    replay->leveling = 9;
    for (const Case &c : cases) {
        rec[36] = (uint8_t)c.status;
        bike_state_unpack(replay, rec.data(), 5, 0);
        EXPECT_EQ(replay->crash_timer, c.crash_timer) << c.status;
        EXPECT_EQ(replay->gear, c.gear) << c.status;
        EXPECT_FLOAT_EQ(replay->throttle, c.throttle) << c.status;
        EXPECT_EQ(rider_attached(replay), c.attached) << c.status;
        // The controls' dab, the setup and the aids are the player's, never the record's.
        EXPECT_EQ(replay->dab, 0.7f);
        EXPECT_EQ(replay->flags, 0x55);
        EXPECT_EQ(replay->fork_spring_rate, 123);
        EXPECT_EQ(replay->leveling, 9);
    }
}

TEST_F(StateWorld, CrashRecordSeedsTheFeetOnceAndDabsRaiseTheFoot)
{
    std::vector<uint8_t> rec = pack(bike);
    rec[36] = 0xf7;
    bike_state_unpack(replay, rec.data(), 5, 0);
    float left[3];
    memcpy(left, replay->left_foot_pos, sizeof left);
    EXPECT_GT(fabsf(left[0]) + fabsf(left[2]), 1) << "seeded in the world at the peg";
    bike_state_unpack(replay, rec.data(), 5, 0);
    EXPECT_LT(replay->left_foot_pos[1], left[1]) << "falling, not seeded again at the peg";

    rec[36] = 0x08; // riding, dab foot out
    replay->dab_level = 0; // the crash counted as a dab
    bike_state_unpack(replay, rec.data(), 5, 0);
    float raised = replay->dab_level;
    EXPECT_FLOAT_EQ(raised, (float)(8 * PHYSICS_TICK));
    bike_state_unpack(replay, rec.data(), 5, 0);
    EXPECT_FLOAT_EQ(replay->dab_level, (float)(8 * PHYSICS_TICK + 4 * PHYSICS_TICK));
    rec[36] = 0x00;
    bike_state_unpack(replay, rec.data(), 5, 0);
    EXPECT_FLOAT_EQ(replay->dab_level, (float)(8 * PHYSICS_TICK));
}

TEST_F(StateWorld, VelocitiesComeFromTheMoveBetweenRecords)
{
    std::vector<uint8_t> rec = pack(bike);
    current_tick = 10;
    bike_state_unpack(replay, rec.data(), 5, 1);

    // The same record again, with no world step between: standing still.
    dBodySetLinearVel(replay->bodies[BODY_FRAME], 5, 5, 5);
    bike_state_unpack(replay, rec.data(), 5, 1);
    for (dBodyID body : replay->bodies) {
        const dReal *v = dBodyGetLinearVel(body), *w = dBodyGetAngularVel(body);
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(v[k], 0, 1e-3); // positions are remembered in single precision
            EXPECT_NEAR(w[k], 0, 1e-6);
        }
    }

    // Moved 1 ft forward and turned 0.01 rad about y over two ticks.
    bike_translate(bike, 0, 0, -1);
    dQuaternion turn, q;
    dQFromAxisAndAngle(turn, 0, 1, 0, 0.01);
    dQMultiply0(q, turn, dBodyGetQuaternion(bike->bodies[BODY_FRAME]));
    dBodySetQuaternion(bike->bodies[BODY_FRAME], q);
    rec = pack(bike);
    bike_state_unpack(replay, rec.data(), 5, 2);
    const dReal *v = dBodyGetLinearVel(replay->bodies[BODY_FRAME]);
    const dReal *w = dBodyGetAngularVel(replay->bodies[BODY_FRAME]);
    EXPECT_NEAR(v[2], -64, 0.01);
    EXPECT_NEAR(v[0], 0, 0.01);
    EXPECT_NEAR(w[1], 0.01 * 64, 0.02);
    EXPECT_NEAR(w[0], 0, 0.02);

    // No previous record, or the race clock at 0: the velocities stay as they were.
    for (int c = 0; c < 2; c++) {
        current_tick = c == 0 ? 10 : 0;
        dBodySetLinearVel(replay->bodies[BODY_FRAME], 1, 2, 3);
        bike_translate(bike, 0, 0, -1);
        rec = pack(bike);
        bike_state_unpack(replay, rec.data(), 5, c == 0 ? 0 : 1);
        EXPECT_EQ(dBodyGetLinearVel(replay->bodies[BODY_FRAME])[1], 2) << c;
    }
}

TEST(BikeState, AngularDisplacementOfKnownTurns)
{
    struct Case {
        double axis[3], angle;
    } cases[] = {
        {{0, 1, 0}, 0.01}, {{1, 0, 0}, -0.2}, {{0.6, 0, 0.8}, 1.5}, {{0, 0, 1}, 3.1},
        {{0.3, -0.5, 0.81}, 0.001},
    };
    dQuaternion start;
    dQFromAxisAndAngle(start, 0.2, 0.9, -0.1, 0.7);
    for (const Case &c : cases) {
        dQuaternion turn, end;
        dQFromAxisAndAngle(turn, c.axis[0], c.axis[1], c.axis[2], c.angle);
        dQMultiply0(end, turn, start); // world-axis turn after start
        float a[4], b[4], w[3];
        for (int i = 0; i < 4; i++) {
            a[i] = (float)start[i];
            b[i] = (float)end[i];
        }
        bike_angular_displacement(w, a, b);
        double n = sqrt(c.axis[0] * c.axis[0] + c.axis[1] * c.axis[1] + c.axis[2] * c.axis[2]);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(w[k], c.axis[k] / n * c.angle * 128, 1e-3 + 1e-3 * fabs(c.angle * 128))
                << c.angle << " " << k;
    }
    float same[4] = {1, 0, 0, 0}, w[3] = {9, 9, 9};
    bike_angular_displacement(w, same, same);
    EXPECT_EQ(w[0] + w[1] + w[2], 0);

    float m[9];
    bike_quat_to_matrix(m, (float)cos(0.25), 0, (float)sin(0.25), 0); // 0.5 rad about y
    EXPECT_NEAR(m[0], cos(0.5), 1e-6);
    EXPECT_NEAR(m[2], sin(0.5), 1e-6);
    EXPECT_NEAR(m[6], -sin(0.5), 1e-6);
    EXPECT_NEAR(m[4], 1, 1e-6);
}

TEST_F(StateWorld, VersionFourPlacesTheRiderAlongItsAxis)
{
    std::vector<uint8_t> v5 = pack(bike);
    uint8_t v4[BIKE_STATE_SIZE_V4];
    memcpy(v4, v5.data(), 20);
    v4[21] = v5[34];
    v4[22] = v5[35];
    v4[23] = 0x52; // gear 2, throttle 5/15
    put_field(v4, 24, 2, 30000);
    const BikeDef *d = &replay->def;
    for (int t : {0, 255}) {
        v4[20] = (uint8_t)t;
        bike_state_unpack(replay, v4, 4, 0);
        double along = t == 0 ? d->v4_rider_min : d->v4_rider_max;
        const float *axis = d->v4_rider_axis;
        double n = sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
        dVector3 expected;
        dBodyGetRelPointPos(replay->bodies[BODY_FRAME],
                            d->rider_position[0] - d->frame_position[0] + axis[0] / n * along,
                            d->rider_position[1] - d->frame_position[1] + axis[1] / n * along,
                            d->rider_position[2] - d->frame_position[2] + axis[2] / n * along,
                            expected);
        EXPECT_LT(distance(dBodyGetPosition(replay->bodies[BODY_RIDER]), expected), 1e-5) << t;
    }
    EXPECT_EQ(replay->gear, 2);
    EXPECT_FLOAT_EQ(replay->throttle, 5 / 15.0f);
    EXPECT_NEAR(replay->engine_speed, 30000 / 65535.0 * 32768 * 2 * M_PI / 60, 1e-2);
    EXPECT_LT(distance(dBodyGetPosition(replay->bodies[BODY_FRAME]),
                       dBodyGetPosition(bike->bodies[BODY_FRAME])),
              1e-4);
}

TEST(BikeStateExtrapolate, OverAHillTheRearWheelStaysOnTheGround)
{
    DynamicsWorld world;
    // Flat to x = 200, then rising 1 in 2.
    world.ground([](float x, float) { return x < 200 ? 0.0f : (x - 200) * 0.5f; });
    Bike *bike = world.add_bike(BIKE, 190, 100);
    std::vector<uint8_t> rec(BIKE_STATE_SIZE);
    bike_state_pack(bike, rec.data());
    bike_state_unpack(bike, rec.data(), 5, 0);
    float was[BIKE_BODIES][3];
    memcpy(was, bike->unpacked_positions, sizeof was);
    dBodySetLinearVel(bike->bodies[BODY_FRAME], 40, 0, 0); // 0.3125 ft a tick, toward the hill

    bike_extrapolate(bike, 8); // 2.5 ft: still on the flat
    EXPECT_NEAR(dBodyGetPosition(bike->bodies[BODY_FRAME])[0], was[BODY_FRAME][0] + 2.5, 1e-4);
    EXPECT_NEAR(dBodyGetPosition(bike->bodies[BODY_FRAME])[1], was[BODY_FRAME][1], 1e-4);

    bike_extrapolate(bike, 64); // 20 ft on: up the slope
    const float ring = bike->rear_contact.ring_radius;
    dVector3 down;
    dBodyVectorToWorld(bike->bodies[BODY_FRAME], 0, -ring, 0, down);
    const dReal *wheel = dBodyGetPosition(bike->bodies[BODY_REAR_WHEEL]);
    float gx = (float)(wheel[0] + down[0]), gz = (float)(wheel[2] + down[2]);
    EXPECT_NEAR(wheel[1] + down[1], terrain_height(terrain, gx, gz), 1e-3);
    double lift = dBodyGetPosition(bike->bodies[BODY_FRAME])[1] - was[BODY_FRAME][1];
    for (int i = 0; i < BIKE_BODIES; i++) {
        const dReal *p = dBodyGetPosition(bike->bodies[i]);
        EXPECT_NEAR(p[0], was[i][0] + 20, 1e-3) << i;
        EXPECT_NEAR(p[1], was[i][1] + lift, 1e-3) << "the whole bike is lifted " << i;
    }
    EXPECT_GT(lift, 1);
}

TEST_F(StateWorld, SavedVelocitiesComeBack)
{
    for (int i = 0; i < BIKE_BODIES; i++) {
        dBodySetLinearVel(bike->bodies[i], i, 2 * i, 3);
        dBodySetAngularVel(bike->bodies[i], -i, 1, 0.5);
    }
    bike_save_velocities(bike);
    for (dBodyID body : bike->bodies) {
        dBodySetLinearVel(body, 0, 0, 0);
        dBodySetAngularVel(body, 0, 0, 0);
    }
    bike_restore_velocities(bike);
    for (int i = 0; i < BIKE_BODIES; i++) {
        EXPECT_EQ(dBodyGetLinearVel(bike->bodies[i])[1], 2 * i);
        EXPECT_EQ(dBodyGetAngularVel(bike->bodies[i])[0], -i);
    }
}

} // namespace
