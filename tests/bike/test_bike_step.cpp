// The bike step's own rules: a remote bike, crash immunity, the crash test, the crash timer with
// its tethers, the remount, recovery, the stand-still aids and the suspension motors.
#include "bike/bike_controls.h"
#include "bike/bike_step.h"
#include "race/race_start.h"
#include "tests/bike/dynamics_world.h"

#include <gtest/gtest.h>

#include <math.h>

namespace {

const char BIKE[] = "av250(2009)";

dBodyID body(const Bike *b, int which)
{
    return b->bodies[which];
}

void set_velocity(dBodyID body, float x, float y, float z)
{
    dBodySetLinearVel(body, x, y, z);
}

// The rider thrown clear of its bike: detached and moved along world z.
void crash_and_throw(Bike *b, float distance, float speed)
{
    bike_crash(b);
    const dReal *p = dBodyGetPosition(body(b, BODY_RIDER));
    dBodySetPosition(body(b, BODY_RIDER), p[0], p[1], p[2] + distance);
    // Set after the crash, this replaces the rider's whole linear velocity, so it moves along
    // world x at exactly the given speed. The crash timer tests depend on that speed, because it
    // decides whether the timer counts or holds.
    set_velocity(body(b, BODY_RIDER), speed, 0, 0);
}

TEST(BikeStep, RemoteBikeOnlyLosesItsForces)
{
    DynamicsWorld w;
    Bike *b = w.add_bike(BIKE, 100, 100);
    // Every body gets nonzero force and torque on all three axes, so a body or a component left
    // uncleared shows up.
    for (dBodyID part : b->bodies) {
        dBodyAddForce(part, 1, 2, 3);
        dBodyAddTorque(part, 4, 5, 6);
    }
    // These values would visibly change if the local rules ran on a remote bike; the immunity, for
    // one, would drop from 5 to 4.
    b->crash_immunity = 5;
    b->dab = 0.5f;
    b->rider_velocity_ring[1][2] = 7;
    // Counted before the step, because seat springs are contact joints on the rider and would
    // raise the number.
    int joints = dBodyGetNumJoints(body(b, BODY_RIDER));
    bike_step(b, 0);
    for (dBodyID part : b->bodies) {
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(dBodyGetForce(part)[k], 0);
            EXPECT_EQ(dBodyGetTorque(part)[k], 0);
        }
    }
    EXPECT_EQ(b->crash_immunity, 5);
    EXPECT_EQ(b->dab, 0.5f);
    EXPECT_EQ(b->rider_velocity_ring[1][2], 7);
    EXPECT_EQ(dBodyGetNumJoints(body(b, BODY_RIDER)), joints) << "no springs made";
}

TEST(BikeStep, CrashImmunityRunsOutTowardZero)
{
    // Each pair is the immunity before and after one step. It moves by 1 toward zero from either
    // side and stops there rather than crossing: 1.5 gives 0.5, but 0.5 and -0.5 both give 0.
    const float cases[][2] = {{256, 255}, {1.5f, 0.5f}, {1, 0}, {0.5f, 0}, {-0.5f, 0}, {-3, -2}};
    DynamicsWorld w;
    Bike *b = w.add_bike(BIKE, 100, 100);
    for (const auto &c : cases) {
        b->crash_immunity = c[0];
        bike_step(b, 1);
        EXPECT_EQ(b->crash_immunity, c[1]) << c[0];
    }
}

TEST(BikeStep, CrashTestCatchesTheRiderLeavingTheFrameOrAJolt)
{
    // The slip limit lies between 30 and 32 ft/s. The jolt is the velocity change over four ticks,
    // 4/128 s, with gravity taken out: 42 ft/s gives 42 * 32 + 32 = 1376 ft/s^2, which still
    // holds, and 43 gives 1408, which crashes. Negative immunity suppresses both causes, while a
    // positive one prevents neither.
    const struct {
        float rider_velocity[3]; // ft/s; the frame stands still
        float four_ticks_ago[3]; // the rider's, in the ring
        float immunity;
        int timer;
        bool crashes;
    } cases[] = {
        {{30, 0, 0}, {30, 0, 0}, 0, 0, false}, // slips at 30 ft/s
        {{32, 0, 0}, {32, 0, 0}, 0, 0, true},  // and at 32
        {{32, 0, 0}, {32, 0, 0}, -1, 0, false},
        {{32, 0, 0}, {32, 0, 0}, 100, 0, true},
        {{32, 0, 0}, {32, 0, 0}, 0, 5, false}, // already crashed
        {{0, 0, 0}, {0, -42, 0}, 0, 0, false}, // a jolt of exactly 1376 ft/s^2
        {{0, 0, 0}, {0, -43, 0}, 0, 0, true},
        {{0, 0, 0}, {0, -43, 0}, -2, 0, false},
        {{0, 0, 0}, {0, 0, 0}, 0, 0, false},   // resting: 32 ft/s^2 against gravity
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rider_velocity[0] << " " << c.four_ticks_ago[1]
                                        << " " << c.immunity << " " << c.timer);
        DynamicsWorld w;
        Bike *b = w.add_bike(BIKE, 100, 100);
        // Tick 6 selects ring slot 6 & 3 = 2, which stands for the velocity of four ticks ago. A
        // nonzero slot also exposes code that would read a fixed first entry.
        current_tick = 6;
        const float *v = c.rider_velocity;
        set_velocity(body(b, BODY_RIDER), v[0], v[1], v[2]);
        for (int k = 0; k < 3; k++)
            b->rider_velocity_ring[6 & 3][k] = c.four_ticks_ago[k];
        b->crash_immunity = c.immunity;
        b->crash_timer = c.timer;
        float pegs[2][3];
        // The peg positions are read before the crash test, while the rider is still attached, to
        // compare with where the loose feet start.
        bike_foot_points(b, pegs[0], nullptr, pegs[1], nullptr);
        bike_crash_test(b);
        if (!c.crashes) {
            EXPECT_EQ(b->crash_timer, c.timer);
            // This also covers the case with the timer at 5: only the timer was set there, so the
            // rider is still on its joint, and a second crash would detach it and refill the
            // timer.
            EXPECT_TRUE(rider_attached(b));
            continue;
        }
        EXPECT_EQ(b->crash_timer, BIKE_CRASH_TICKS);
        EXPECT_EQ(dJointGetBody(b->joints[JOINT_RIDER], 0), nullptr) << "detached";
        EXPECT_EQ(dJointGetBody(b->joints[JOINT_RIDER], 1), nullptr);
        for (int k = 0; k < 3; k++) {
            EXPECT_FLOAT_EQ(b->left_foot_pos[k], pegs[0][k]) << "the feet leave the pegs";
            EXPECT_FLOAT_EQ(b->right_foot_pos[k], pegs[1][k]);
            EXPECT_NEAR(b->left_foot_vel[k], v[k], 1e-4) << "at the rider's speed";
            EXPECT_NEAR(b->right_foot_vel[k], v[k], 1e-4);
        }
    }
}

TEST(BikeStep, CrashTimerHoldsWhileTheRiderTumblesAndTethersIt)
{
    // The timer holds at 3 ft/s and counts down at 1 or 0. Holding does not stop recovery: 400
    // stays 400 and still gets the three frame tethers. At the full count a held timer gives none,
    // but once it has dropped by one they appear.
    const struct {
        int timer;
        float rider_speed; // ft/s
        int timer_after;
        int to_bars, to_frame; // tethers from the rider
    } cases[] = {
        {BIKE_CRASH_TICKS, 3, BIKE_CRASH_TICKS, 3, 0}, // arms and the hip, no seat springs
        {400, 3, 400, 2, 3},                           // arms, and drawn back to the frame
        {400, 1, 399, 0, 3},
        {BIKE_CRASH_TICKS, 0, BIKE_CRASH_TICKS - 1, 0, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.timer << " at " << c.rider_speed);
        DynamicsWorld w;
        Bike *b = w.add_bike(BIKE, 100, 100);
        // A tether makes a joint only when its ends are farther apart than its length. At 20 ft
        // every tether that applies is taut, so the joint counts show which ones were tried.
        crash_and_throw(b, 20, c.rider_speed);
        // Overwrites the full count that the crash has just set.
        b->crash_timer = c.timer;
        bike_step(b, 1);
        EXPECT_EQ(b->crash_timer, c.timer_after);
        EXPECT_FALSE(rider_attached(b));
        dBodyID rider = body(b, BODY_RIDER);
        EXPECT_EQ(joints_between(rider, body(b, BODY_FORK_UPPER), dJointTypeContact), c.to_bars);
        EXPECT_EQ(joints_between(rider, body(b, BODY_FRAME), dJointTypeContact), c.to_frame);
    }
}

TEST(BikeStep, RemountPutsTheRiderOnTheSeatMovingAsItWas)
{
    DynamicsWorld w;
    Bike *b = w.add_bike(BIKE, 100, 100);
    // 1.5 ft/s is slow enough for the timer to count, so its last tick runs out in this step, yet
    // it is nonzero, so a velocity lost in the remount would show.
    crash_and_throw(b, 0.5f, 1.5f);
    dMatrix3 tilted;
    // Tilts the rider away from the frame, so the rotation check below passes only if the remount
    // realigns it.
    dRFromAxisAndAngle(tilted, 1, 0, 0, 0.7);
    dBodySetRotation(body(b, BODY_RIDER), tilted);
    dBodySetAngularVel(body(b, BODY_RIDER), 0, 0.25, 0);
    b->crash_timer = 1;
    bike_step(b, 1);
    EXPECT_EQ(b->crash_timer, 0);
    EXPECT_TRUE(rider_attached(b));
    const BikeDef &d = b->def;
    dVector3 seat;
    // The seat is the offset between the rider's and the frame's positions in the bike definition,
    // taken in the frame's axes and carried to the world by the frame's current pose.
    dBodyGetRelPointPos(body(b, BODY_FRAME), d.rider_position[0] - d.frame_position[0],
                        d.rider_position[1] - d.frame_position[1],
                        d.rider_position[2] - d.frame_position[2], seat);
    const dReal *p = dBodyGetPosition(body(b, BODY_RIDER));
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(p[k], seat[k], 1e-5);
    const dReal *rider_r = dBodyGetRotation(body(b, BODY_RIDER));
    const dReal *frame_r = dBodyGetRotation(body(b, BODY_FRAME));
    // ODE stores a dMatrix3 as three rows of four, so the 12 values include a padding element per
    // row.
    for (int k = 0; k < 12; k++)
        EXPECT_NEAR(rider_r[k], frame_r[k], 1e-9) << "the frame's rotation";
    EXPECT_NEAR(dBodyGetLinearVel(body(b, BODY_RIDER))[0], 1.5, 1e-6);
    EXPECT_NEAR(dBodyGetAngularVel(body(b, BODY_RIDER))[1], 0.25, 1e-6);
    // Three tethers come from the rider still being half a foot off its seat, and two springs from
    // its being attached again in the same step.
    EXPECT_EQ(joints_between(body(b, BODY_RIDER), body(b, BODY_FRAME), dJointTypeContact), 3 + 2)
        << "the last recovery tethers, and the seat springs hold it again";
}

TEST(BikeStep, RecoveryTethersShortenAndTheHighFootSwingsBack)
{
    // With the rider 3 ft away, no tether is taut at 511 but all three are at 320, so their length
    // has fallen below 3 ft by then. The foot starts swinging only below 320, hence the pair 320
    // and 319.
    const struct {
        int timer;
        int tethers; // of the rider 3 ft from its seat
        bool foot_swings;
    } cases[] = {{511, 0, false}, {320, 3, false}, {319, 3, true}, {128, 3, true}, {1, 3, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.timer);
        DynamicsWorld w;
        Bike *b = w.add_bike(BIKE, 100, 100);
        crash_and_throw(b, 3, 0);
        b->crash_timer = c.timer;
        // The right foot (the high side of an upright bike) 5 ft below where it swings to.
        const float *peg = b->def.pegs[1];
        dVector3 target;
        dBodyGetRelPointPos(body(b, BODY_FRAME), peg[0], peg[1] + 3, peg[2] + 1, target);
        float right[3] = {(float)target[0], (float)target[1] - 5, (float)target[2]};
        for (int k = 0; k < 3; k++) {
            b->right_foot_pos[k] = right[k];
            // The 0.5 ft/s start shows whether the swing replaces the velocity or adds to it: x
            // and z must come out 0, not 0.5.
            b->right_foot_vel[k] = b->left_foot_vel[k] = 0.5f;
        }
        bike_recover(b);
        EXPECT_EQ(joints_between(body(b, BODY_FRAME), body(b, BODY_RIDER), dJointTypeContact),
                  c.tethers);
        EXPECT_EQ(b->left_foot_vel[1], 0.5f) << "the low foot stays";
        if (c.foot_swings) {
            EXPECT_NEAR(b->right_foot_vel[0], 0, 1e-4);
            EXPECT_NEAR(b->right_foot_vel[1], 4, 1e-4) << "up at 4 ft/s";
            EXPECT_NEAR(b->right_foot_vel[2], 0, 1e-4);
        } else {
            EXPECT_EQ(b->right_foot_vel[1], 0.5f);
        }
    }

    // Within 1/32 ft of its target the foot slows down.
    DynamicsWorld w;
    Bike *b = w.add_bike(BIKE, 100, 100);
    crash_and_throw(b, 0, 0);
    b->crash_timer = 200;
    const float *peg = b->def.pegs[1];
    dVector3 target;
    dBodyGetRelPointPos(body(b, BODY_FRAME), peg[0], peg[1] + 3, peg[2] + 1, target);
    for (int k = 0; k < 3; k++)
        b->right_foot_pos[k] = (float)target[k];
    // At 4 ft/s one tick covers 4 / 128 = 1/32 ft, so a foot closer than that would overshoot at
    // full speed. From 0.01 ft the speed is 4 * 32 * 0.01 = 1.28 ft/s, which covers just 0.01 ft
    // in one tick.
    b->right_foot_pos[1] -= 0.01f;
    bike_recover(b);
    EXPECT_NEAR(b->right_foot_vel[1], 4 * 32 * 0.01f, 1e-3);
}

TEST(BikeStep, TetherPullsOnlyBeyondItsLength)
{
    DynamicsWorld w;
    Bike *b = w.add_bike(BIKE, 100, 100);
    dBodyID frame = body(b, BODY_FRAME), rider = body(b, BODY_RIDER);
    const float origin[3] = {0, 0, 0};
    const dReal *f = dBodyGetPosition(frame), *r = dBodyGetPosition(rider);
    // Both tethers are anchored at the body origins, so the distance between the centres is the
    // exact limit, tested 0.01 ft to either side.
    float apart = (float)sqrt((f[0] - r[0]) * (f[0] - r[0]) + (f[1] - r[1]) * (f[1] - r[1]) +
                              (f[2] - r[2]) * (f[2] - r[2]));
    bike_tether(frame, origin, rider, origin, apart + 0.01f);
    EXPECT_EQ(joints_between(frame, rider, dJointTypeContact), 0);
    bike_tether(frame, origin, rider, origin, apart - 0.01f);
    ASSERT_EQ(joints_between(frame, rider, dJointTypeContact), 1);
    dJointID tether = nullptr;
    for (int i = 0; i < dBodyGetNumJoints(frame); i++)
        if (dJointGetType(dBodyGetJoint(frame, i)) == dJointTypeContact)
            tether = dBodyGetJoint(frame, i);
    // The order of the bodies gives the force its direction: a contact joint pushes its first body
    // along the normal and the second against it. Swapped under the same normal, the tether would
    // push the two apart.
    EXPECT_EQ(dJointGetBody(tether, 0), frame) << "the first body is pulled along the normal";
    EXPECT_EQ(dJointGetBody(tether, 1), rider);
}

TEST(BikeStep, StandStillAidsChangeTheControlsForOneTickOnly)
{
    // The frame is turned only when backing up, and only below a speed between 4 and 6 ft/s;
    // automatic dabbing alone makes no motor.
    const struct {
        float back_up;
        int auto_dab;
        float speed; // ft/s of the whole bike
        int pivots;  // angular motors turning the frame
    } cases[] = {
        {1, 0, 0, 1}, {1, 1, 4, 1}, {1, 0, 6, 0}, {0, 1, 0, 0}, {0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.back_up << " " << c.auto_dab << " " << c.speed);
        DynamicsWorld w;
        w.ground([](float, float) { return 0.0f; });
        Bike *b = w.add_bike(BIKE, 100, 100);
        // One second of ticks lets the bike settle on the ground before the aids are tried.
        w.tick(128);
        bike_set_auto_dab(b, c.auto_dab);
        // All parts get the same velocity, so the bike moves as a whole and its joints see no
        // relative motion.
        for (dBodyID part : b->bodies)
            set_velocity(part, c.speed, 0, 0);
        b->back_up = c.back_up;
        b->dab = 0.25f;
        b->front_brake = 0.5f;
        b->rear_brake = 0.75f;
        b->steer = 0.5f;
        w.tick();
        EXPECT_EQ(b->dab, 0.25f);
        EXPECT_EQ(b->front_brake, 0.5f);
        EXPECT_EQ(b->rear_brake, 0.75f);
        dBodyID frame = body(b, BODY_FRAME);
        ASSERT_EQ(joints_between(frame, nullptr, dJointTypeAMotor), c.pivots);
        if (c.pivots) {
            dJointID motor = nullptr;
            for (int i = 0; i < dBodyGetNumJoints(frame); i++)
                if (dJointGetType(dBodyGetJoint(frame, i)) == dJointTypeAMotor)
                    motor = dBodyGetJoint(frame, i);
            // With steer at 0.5 the turn rate is -0.5 * pi / 4, about -0.39 rad/s, around the
            // vertical axis checked below.
            EXPECT_NEAR(dJointGetAMotorParam(motor, dParamVel), -0.5 * M_PI / 4, 1e-6);
            EXPECT_EQ(dJointGetAMotorParam(motor, dParamFMax), 2000);
            dVector3 axis;
            dJointGetAMotorAxis(motor, 0, axis);
            EXPECT_NEAR(axis[1], 1, 1e-6);
        }
    }
}

TEST(BikeStep, SuspensionPushesOnlyOnceCompressed)
{
    DynamicsWorld w;
    w.ground([](float, float) { return 0.0f; });
    Bike *b = w.add_bike(BIKE, 100, 100);
    // Ten feet up the wheels are clear of the ground, so nothing compresses the suspension. A
    // force limit of 0 then switches both joint motors off.
    bike_translate(b, 0, 10, 0);
    bike_step(b, 1);
    dJointID fork = b->joints[JOINT_FORK_SLIDER], shock = b->joints[JOINT_SWINGARM];
    EXPECT_EQ(dJointGetSliderParam(fork, dParamFMax), 0) << "fully extended, whatever the preload";
    EXPECT_EQ(dJointGetHingeParam(shock, dParamFMax), 0);

    // Two seconds of ticks: the fall of 10 ft takes about 0.8 s at 32 ft/s^2, and the rest lets
    // the bike settle on its springs.
    w.tick(256);
    EXPECT_GT(dJointGetSliderParam(fork, dParamFMax), 100);
    // An ODE joint motor applies up to FMax to reach its target speed. A target of 1000, far
    // beyond what the fork reaches, keeps it pushing at the limit, so FMax acts as the suspension
    // force. The shock's hinge works the same way with a torque.
    EXPECT_EQ(dJointGetSliderParam(fork, dParamVel), 1000) << "pushing the fork out";
    EXPECT_GT(dJointGetHingeParam(shock, dParamFMax), 100);
    EXPECT_EQ(dJointGetHingeParam(shock, dParamVel), 1000);
}

} // namespace
