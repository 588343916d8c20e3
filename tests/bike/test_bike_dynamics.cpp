// Whole bikes ticked on a ground: settling at a sag, holding still or rolling down a slope, a big
// drop that crashes the rider, the fallen rider and its feet, recovery, and the sample track.
#include "bike/bike_controls.h"
#include "bike/bike_terrain_contacts.h"
#include "tests/bike/dynamics_world.h"
#include "world/terrain.h"
#include "world/timing_gates.h"

#include <gtest/gtest.h>

#include <math.h>

namespace {

const char BIKE[] = "av250(2009)";
const float MIDDLE = 256; // of the default synthetic field

float flat(float, float)
{
    return 0;
}

float frame_x(const Bike *b)
{
    return (float)dBodyGetPosition(b->bodies[BODY_FRAME])[0];
}

float rider_speed(const Bike *b)
{
    const dReal *v = dBodyGetLinearVel(b->bodies[BODY_RIDER]);
    return (float)sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

float foot_clearance(const float foot[3])
{
    return foot[1] - bike_terrain_height(terrain, foot[0], foot[2]);
}

// How far the rider body stands from its seat on the frame.
float rider_from_seat(const Bike *b)
{
    const BikeDef &d = b->def;
    dVector3 seat;
    dBodyGetRelPointPos(b->bodies[BODY_FRAME], d.rider_position[0] - d.frame_position[0],
                        d.rider_position[1] - d.frame_position[1],
                        d.rider_position[2] - d.frame_position[2], seat);
    const dReal *p = dBodyGetPosition(b->bodies[BODY_RIDER]);
    return (float)sqrt((p[0] - seat[0]) * (p[0] - seat[0]) + (p[1] - seat[1]) * (p[1] - seat[1]) +
                       (p[2] - seat[2]) * (p[2] - seat[2]));
}

// Ticks until the rider crashes, at most limit; limit when it does not.
int ticks_to_crash(DynamicsWorld &w, const Bike *b, int limit)
{
    for (int t = 0; t < limit; t++) {
        w.tick();
        if (b->crash_timer > 0)
            return t + 1;
    }
    return limit;
}

TEST(BikeDynamics, SettlesAtASagOnItsWheels)
{
    DynamicsWorld w;
    w.ground(flat);
    Bike *b = w.add_bike(BIKE, MIDDLE, MIDDLE);
    bike_set_auto_dab(b, 1);
    w.tick(128);
    for (const WheelContact *c : {&b->front_contact, &b->rear_contact}) {
        EXPECT_GT(c->depth, 0.05f);
        EXPECT_LT(c->depth, 0.2f);
        EXPECT_NEAR(c->normal[1], 1, 1e-4);
    }
    float fork = (float)dJointGetSliderPosition(b->joints[JOINT_FORK_SLIDER]);
    float swingarm = (float)dJointGetHingeAngle(b->joints[JOINT_SWINGARM]);
    EXPECT_LT(fork, -0.1f * b->def.fork_travel) << "the fork carries the front";
    EXPECT_GT(fork, -0.4f * b->def.fork_travel);
    EXPECT_LT(swingarm, -0.1f * b->def.swingarm_travel) << "the shock carries the rear";
    EXPECT_GT(swingarm, -0.5f * b->def.swingarm_travel);
    EXPECT_GT(ground_clearance(b, BODY_FRAME), 1.5f);
    EXPECT_LT(ground_clearance(b, BODY_FRAME), 1.9f);
    EXPECT_LT(rider_from_seat(b), 1.0f) << "the rider sits on its springs, low at full dab";
    EXPECT_LT(frame_speed(b), 0.2f);
    EXPECT_TRUE(rider_attached(b));
    EXPECT_EQ(b->crash_timer, 0);
    EXPECT_EQ(b->mishap, 0);

    w.tick(128);
    EXPECT_LT(fabsf(frame_lean(b)), 0.05f) << "still upright after two seconds";
    EXPECT_LT(frame_speed(b), 0.2f);
}

TEST(BikeDynamics, StaysUprightWithTheStandStillAids)
{
    DynamicsWorld w;
    w.ground(flat);
    Bike *b = w.add_bike(BIKE, MIDDLE, MIDDLE);
    bike_set_auto_dab(b, 1);
    for (int t = 0; t < 1280; t++) {
        w.tick();
        ASSERT_LT(fabsf(frame_lean(b)), 0.2f) << "tick " << t;
    }
    EXPECT_LT(frame_speed(b), 0.5f);
}

TEST(BikeDynamics, HoldsStillOnASlopeOnlyWithTheDabAid)
{
    const struct {
        int auto_dab;
        float min_speed, max_speed; // ft/s after 3 s
        float min_roll, max_roll;   // ft down the slope
    } cases[] = {
        {0, 10, 20, 15, 35},
        {1, 0, 1, 0, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.auto_dab);
        DynamicsWorld w;
        w.ground([](float x, float) { return 100 - 0.2f * x; }); // falling toward +x
        Bike *b = w.add_bike(BIKE, MIDDLE, MIDDLE);
        bike_set_auto_dab(b, c.auto_dab);
        float start = frame_x(b);
        w.tick(384);
        EXPECT_GE(frame_speed(b), c.min_speed);
        EXPECT_LE(frame_speed(b), c.max_speed);
        EXPECT_GE(frame_x(b) - start, c.min_roll);
        EXPECT_LE(frame_x(b) - start, c.max_roll);
        EXPECT_LT(fabsf(frame_lean(b)), 0.1f);
        EXPECT_EQ(b->crash_timer, 0);
    }
}

TEST(BikeDynamics, BigDropCrashesTheRiderASmallOneDoesNot)
{
    const struct {
        float height; // ft above where it was placed
        bool crashes;
    } cases[] = {{10, false}, {20, false}, {40, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.height);
        DynamicsWorld w;
        w.ground(flat);
        Bike *b = w.add_bike(BIKE, MIDDLE, MIDDLE);
        bike_translate(b, 0, c.height, 0);
        // Free fall takes sqrt(2 h / g) s, then the landing.
        int fall = (int)(sqrtf(2 * c.height / 32) * 128);
        int crashed_at = ticks_to_crash(w, b, fall + 64);
        if (c.crashes) {
            EXPECT_GT(crashed_at, fall - 16) << "on landing, not in the air";
            EXPECT_LT(crashed_at, fall + 16);
            EXPECT_FALSE(rider_attached(b));
        } else {
            EXPECT_EQ(crashed_at, fall + 64);
            EXPECT_TRUE(rider_attached(b));
        }
    }
}

TEST(BikeDynamics, CrashedRiderLiesOnTheGroundWithItsFeetThenRemounts)
{
    DynamicsWorld w;
    w.ground(flat);
    Bike *b = w.add_bike(BIKE, MIDDLE, MIDDLE);
    bike_translate(b, 0, 40, 0);
    ASSERT_LT(ticks_to_crash(w, b, 256), 256);
    ASSERT_EQ(b->crash_timer, BIKE_CRASH_TICKS);

    // The timer holds while the rider still moves, then counts one a tick.
    int held = 0, counted = 0, window = 0, lying = 0, feet_down = 0, ticks = 0;
    while (b->crash_timer > 0 && ticks < 2 * BIKE_CRASH_TICKS) {
        int before = b->crash_timer;
        bool moving = rider_speed(b) >= 2;
        w.tick();
        ticks++;
        if (b->crash_timer == before)
            held += 1;
        else
            counted += before - b->crash_timer;
        if (before == BIKE_CRASH_TICKS && b->crash_timer == before) {
            EXPECT_TRUE(moving);
        }
        if (b->crash_timer > 320 && b->crash_timer < 480) {
            window++;
            // Off the seat, though it may lie across its own bike rather than beside it.
            lying += rider_from_seat(b) > 1.0f && ground_clearance(b, BODY_RIDER) < 3.5f;
            // A rider lying across its bike rocks it, lifting the feet a little at times.
            feet_down += fabsf(foot_clearance(b->left_foot_pos) - 0.25f) < 0.15f &&
                         fabsf(foot_clearance(b->right_foot_pos) - 0.25f) < 0.15f;
        }
    }
    EXPECT_EQ(b->crash_timer, 0) << "remounted within two crash times";
    EXPECT_EQ(counted, BIKE_CRASH_TICKS);
    EXPECT_GT(held, 0);
    // The timer also holds whenever the lying rider is nudged to 2 ft/s, so the window is 159
    // ticks or more.
    EXPECT_GE(window, 159);
    EXPECT_EQ(lying, window) << "the rider fell off and lies down";
    EXPECT_EQ(feet_down, window) << "both feet rest on the ground";
    EXPECT_TRUE(rider_attached(b));
    EXPECT_LT(rider_from_seat(b), 0.01f) << "put back on the seat";
    EXPECT_EQ(b->mishap, 1) << "the rider's body touched the ground";
}

TEST(BikeDynamics, FortyBikesSettleOnTheSampleTracksGates)
{
    DynamicsWorld w;
    ASSERT_TRUE(w.sample_track());
    ASSERT_EQ(starting_gate_count, MAX_STARTING_GATES);
    for (int i = 0; i < MAX_STARTING_GATES; i++)
        w.add_bike(BIKE, starting_gates_pos[i][0], starting_gates_pos[i][2],
                   starting_gates_yaw[i]);
    w.tick(128);
    for (const Bike *b : w.bikes) {
        SCOPED_TRACE(b->slot);
        EXPECT_GT(b->front_contact.depth, 0);
        EXPECT_GT(b->rear_contact.depth, 0);
        EXPECT_LT(frame_speed(b), 0.5f);
        EXPECT_LT(fabsf(frame_lean(b)), 0.05f);
        EXPECT_EQ(b->crash_timer, 0);
    }
}

} // namespace
