// Steering, balance and the rider's aids on a real ODE world with no gravity: the steering torque
// law, the steering helpers, the front wheel damping, the joint reactions, the dab foot and the
// look-ahead point.
#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/bike_steering.h"
#include "race/lines.h"
#include "race/race_start.h"
#include "tests/bike/bike_world.h"
#include "world/terrain.h"
#include "world/timing_gates.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>

namespace {

class BikeSteering : public BikeWorld {
protected:
    void SetUp() override
    {
        BikeWorld::SetUp();
        dWorldSetGravity(physics_world, 0, 0, 0);
        current_tick = 100;
        bike = bike_create("av250(2009)", 0, "5", nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override
    {
        bike_destroy(bike);
        BikeWorld::TearDown();
    }

    // The whole bike leaning (positive left) and rolling at rate, moving forward at speed.
    void pose(double lean, double rate, double speed)
    {
        bike_reset(bike);
        bike_rotate(bike, 0, 0, 1, (float)lean);
        for (int i = 0; i < BIKE_BODIES; i++)
            dBodySetLinearVel(bike->bodies[i], 0, 0, -speed);
        dBodySetAngularVel(bike->bodies[BODY_FRAME], 0, 0, rate);
        ASSERT_NEAR(bike_body_lean(bike->bodies[BODY_FRAME]), lean, 1e-5);
    }
    // The front wheel rolling forward at rate about its axle.
    void roll_front_wheel(double rate)
    {
        dVector3 w;
        dBodyVectorToWorld(bike->bodies[BODY_FRONT_WHEEL], -rate, 0, 0, w);
        dBodySetAngularVel(bike->bodies[BODY_FRONT_WHEEL], w[0], w[1], w[2]);
    }
    void steering_axis(dVector3 out) const
    {
        const float *up = bike->def.fork_upper_position, *low = bike->def.fork_lower_position;
        double a[3] = {up[0] - low[0], up[1] - low[1], up[2] - low[2]};
        double l = sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        dBodyVectorToWorld(bike->bodies[BODY_FRAME], a[0] / l, a[1] / l, a[2] / l, out);
    }
    // The bars turned by angle against the frame.
    void turn_bars(double angle)
    {
        dVector3 a;
        steering_axis(a);
        dMatrix3 r;
        dRFromAxisAndAngle(r, a[0], a[1], a[2], angle);
        dBodySetRotation(bike->bodies[BODY_FORK_UPPER], r);
    }
    // The torque about the steering axis on the front wheel; the frame must carry its opposite.
    double steering_torque() const
    {
        dVector3 a;
        steering_axis(a);
        const dReal *w = dBodyGetTorque(bike->bodies[BODY_FRONT_WHEEL]);
        const dReal *f = dBodyGetTorque(bike->bodies[BODY_FRAME]);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(w[i], -f[i], 1e-4);
        return w[0] * a[0] + w[1] * a[1] + w[2] * a[2];
    }
    void clear_forces()
    {
        for (int i = 0; i < BIKE_BODIES; i++) {
            dBodySetForce(bike->bodies[i], 0, 0, 0);
            dBodySetTorque(bike->bodies[i], 0, 0, 0);
        }
    }

    Bike *bike = nullptr;
};

TEST_F(BikeSteering, BalanceAndPlayerTorqueWithTheFrontWheelRolling)
{
    struct Case {
        const char *what;
        double lean, rate, speed;
        float steer, direct, slow_speed, slow_factor, immunity, land;
        double torque;
    };
    // Defaults: strength 75, leveling 20, roll damping 60, roll limit pi/4 with factor 10.
    const Case cases[] = {
        {"leveling", 0.2, 0, 0, 0, 1, 0, 1, 0, 1, 1.5 * 20 * 0.2},
        {"roll damping", 0, 1, 0, 0, 1, 0, 1, 0, 1, 1.5 * 60},
        {"the player's torque", 0, 0, 0, 1, 1, 0, 1, 0, 1, 1.5 * 75},
        {"past the roll limit", 1, 0.5, 0, 0, 1, 0, 1, 0, 1, 171.57082647},
        {"rolling back up ignores the limit", 1, -0.5, 0, 0, 1, 0, 1, 0, 1, 1.5 * (20 - 30)},
        {"landing damping", 0, 1, 0, 0, 1, 0, 1, 0, 2, 1.5 * 120},
        {"slow damping half way", 0.2, 0.5, 5, 0, 1, 10, 3, 0, 1, 1.5 * 2 * (30 + 4)},
        {"slow damping factor 1", 0.2, 0.5, 5, 0, 1, 10, 1, 0, 1, 1.5 * (30 + 4)},
        {"struck: balance reversed", 0.2, 1, 0, 0, 1, 0, 1, 256, 1, -1.5 * 64},
        {"struck: none at 192", 0.2, 1, 0, 0, 1, 0, 1, 192, 1, 0},
        {"struck: limited at 96", 0, 3, 0, 0, 1, 0, 1, 96, 1, 1.5 * 100},
        {"balance limited while riding", 0, 4, 0, 0, 1, 0, 1, 0, 1, 1.5 * 200},
        {"steering force limit", 0, 4, 0, 1, 1, 0, 1, -1, 1, 400},
        {"lean target: steering for it", 0, -0.5, 10, 1, 0, 0, 1, 0, 1, 5.7127011},
        {"lean target: roll rate on it", 0, -0.7, 10, 1, 0, 0, 1, 0, 1, -63},
        {"lean target opening up at 20 ft/s", 0, -5.3, 20, 1, 0, 0, 1, 0, 1, -254.155816},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        pose(c.lean, c.rate, c.speed);
        bike->front_contact.depth = 0.05f;
        roll_front_wheel(10);
        bike->steer = c.steer;
        bike->direct_steering = c.direct;
        bike->slow_damping_speed = c.slow_speed;
        bike->slow_damping_factor = c.slow_factor;
        bike->crash_immunity = c.immunity;
        bike->land_damping = c.land;
        bike_rider_steering(bike);
        EXPECT_NEAR(steering_torque(), c.torque, 1e-3);
        EXPECT_FLOAT_EQ(bike->land_damping, c.land > 1 ? c.land - 1.0f / 32 : 1);
    }
}

TEST_F(BikeSteering, FrontWheelUpOrStillCentresTheBars)
{
    struct Case {
        const char *what;
        float depth;
        double wheel_rate, bars;
        float steer;
        bool air_steering;
        double torque;
    };
    const Case cases[] = {
        {"in the air the bars centre", 0, 10, 0.1, 0, true, -1.5 * 50 * 0.1},
        {"air steering", 0, 10, 0, 1, true, 1.5 * 75},
        {"no air steering", 0, 10, 0, 1, false, 0},
        {"both", 0, 10, -0.2, -1, true, 1.5 * (10 - 75)},
        {"on the ground, wheel nearly still", 0.05f, 0.75, 0.1, 0, true, -7.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        pose(0, 0.5, 20); // rolling and moving, which must not count here
        turn_bars(c.bars);
        ASSERT_NEAR(dJointGetHingeAngle(bike->joints[JOINT_STEERING]), c.bars, 1e-5);
        bike->front_contact.depth = c.depth;
        roll_front_wheel(c.wheel_rate);
        bike->steer = c.steer;
        bike_set_air_steering(bike, c.air_steering);
        bike->land_damping = 1;
        bike_rider_steering(bike);
        EXPECT_NEAR(steering_torque(), c.torque, 1e-3);
        EXPECT_EQ(bike->land_damping, bike->land_damping_factor);
    }
}

TEST_F(BikeSteering, SteerTowardAndFrontSlip)
{
    struct Toward {
        double bars, bars_rate, target, command;
    };
    const Toward toward[] = {
        {0, 0, 0.02, 0},                                     // within 1/32: at rest, nothing
        {0, 0, 0.1, (8 * (0.1 - 1.0 / 32) - 1.0 / 2400) / 2}, // 0.27479167
        {0, 0, -0.1, -(8 * (0.1 - 1.0 / 32) - 1.0 / 2400) / 2},
        {0, 0, 0.2, 2.0 / 3},                                // limited
        {0.1, 0, 0.1, 0},
        {0, 0.5, 0.1, (8 * (0.1 - 1.0 / 32) - 0.5 - 1.0 / 2400) / 2},
    };
    for (const Toward &c : toward) {
        SCOPED_TRACE(testing::Message() << c.bars << " " << c.bars_rate << " -> " << c.target);
        pose(0, 0, 0);
        turn_bars(c.bars);
        dVector3 a;
        steering_axis(a);
        dBodySetAngularVel(bike->bodies[BODY_FORK_UPPER], c.bars_rate * a[0],
                           c.bars_rate * a[1], c.bars_rate * a[2]);
        EXPECT_NEAR(bike_steer_toward(bike, (float)c.target), c.command, 1e-6);
    }

    struct Slip {
        double vx, vz; // world velocity of the front wheel, bars straight
        double angle;  // nan: worked out from the steering plane
    };
    const Slip slips[] = {{0, -10, 0}, {0.5, -0.5, 0}, {3, -10, NAN}, {-3, -10, NAN}};
    for (const Slip &s : slips) {
        SCOPED_TRACE(testing::Message() << "slip " << s.vx << ", " << s.vz);
        pose(0, 0, 0);
        dBodySetLinearVel(bike->bodies[BODY_FRONT_WHEEL], s.vx, 0, s.vz);
        double want = s.angle;
        if (isnan(want)) {
            dVector3 a;
            steering_axis(a);
            want = -atan2(s.vx, -(s.vz * a[1]));
        }
        EXPECT_NEAR(bike_front_slip_angle(bike), want, 1e-6);
    }
}

TEST_F(BikeSteering, FrontWheelDampingLeavesOnlyTheAxleSpin)
{
    dBodySetAngularVel(bike->bodies[BODY_FRONT_WHEEL], -10, 2, 0.5);
    bike_front_wheel_damping(bike);
    const dReal *w = dBodyGetTorque(bike->bodies[BODY_FRONT_WHEEL]);
    const dReal *f = dBodyGetTorque(bike->bodies[BODY_FRAME]);
    double k = bike->steering_damping;
    EXPECT_NEAR(w[0], 0, 1e-9);
    EXPECT_NEAR(w[1], -2 * k, 1e-4);
    EXPECT_NEAR(w[2], -0.5 * k, 1e-4);
    EXPECT_NEAR(f[1], 2 * k, 1e-4);
    EXPECT_NEAR(f[2], 0.5 * k, 1e-4);
}

TEST_F(BikeSteering, JointReactionsTakeTheUncancelledForceOut)
{
    dJointFeedback &axle = bike->joint_feedback[JOINT_FRONT_AXLE];
    axle.f1[0] = 3;  // on the fork lower
    axle.f2[1] = 5;  // on the front wheel
    axle.t1[2] = 7;
    const dReal *p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    const dReal *p1 = dBodyGetPosition(bike->bodies[BODY_FORK_LOWER]);
    const dReal *p2 = dBodyGetPosition(bike->bodies[BODY_FRONT_WHEEL]);
    // r1 x (3, 0, 0) + r2 x (0, 5, 0) + (0, 0, 7)
    double mx = -(p2[2] - p[2]) * 5;
    double my = (p1[2] - p[2]) * 3;
    double mz = -(p1[1] - p[1]) * 3 + (p2[0] - p[0]) * 5 + 7;

    bike_joint_reactions(bike);
    const dReal *force = dBodyGetForce(bike->bodies[BODY_FRAME]);
    const dReal *torque = dBodyGetTorque(bike->bodies[BODY_FRAME]);
    EXPECT_NEAR(force[0], -3, 1e-6);
    EXPECT_NEAR(force[1], -5, 1e-6);
    EXPECT_NEAR(torque[0], -mx, 1e-5);
    EXPECT_NEAR(torque[1], -my, 1e-5);
    EXPECT_NEAR(torque[2], -mz, 1e-5);

    struct Skip {
        const char *what;
        int tick, crash_timer;
        bool detached;
    };
    const Skip skips[] = {{"first ticks", 1, 0, false},
                          {"crashed", 100, 1, false},
                          {"a joint without its body", 100, 0, true}};
    for (const Skip &s : skips) {
        SCOPED_TRACE(s.what);
        clear_forces();
        current_tick = s.tick;
        bike->crash_timer = s.crash_timer;
        if (s.detached)
            dJointAttach(bike->joints[JOINT_RIDER], nullptr, nullptr);
        bike_joint_reactions(bike);
        EXPECT_EQ(dBodyGetForce(bike->bodies[BODY_FRAME])[0], 0);
        EXPECT_EQ(dBodyGetTorque(bike->bodies[BODY_FRAME])[2], 0);
    }
}

TEST_F(BikeSteering, ArcadeRollMotorLeansTheBikeAsTheSteeringAsks)
{
    bike_set_arcade(bike, 1);
    bike->steer = 1; // asks for a lean of -pi/4
    bike->steering_strength = 0;
    float rate = 0;
    for (int tick = 0; tick < 400; tick++) {
        bike_arcade_steering(bike);
        step(1);
        if (tick == 30)
            rate = (float)dBodyGetAngularVel(bike->bodies[BODY_FRAME])[2];
    }
    // Roll damping 60: 16 x 1.25 x 1/16 rad/s while far from the target.
    EXPECT_NEAR(rate, -1.25, 0.05);
    EXPECT_NEAR(bike_body_lean(bike->bodies[BODY_FRAME]), -M_PI / 4, 0.02);

    // The yaw stabiliser pushes a point 20 ft behind against its sideways drift.
    pose(0, 0, 0);
    dBodySetLinearVel(bike->bodies[BODY_FRAME], 4, 0, 0);
    bike->steer = 0;
    bike_arcade_steering(bike);
    EXPECT_NEAR(dBodyGetForce(bike->bodies[BODY_FRAME])[0], -1, 1e-6);
    EXPECT_NEAR(dBodyGetTorque(bike->bodies[BODY_FRAME])[1], -20, 1e-5);
}

TEST_F(BikeSteering, DabFootComesOutOnlyWhereTheRiderCanReach)
{
    struct Case {
        const char *what;
        float dab, depth, crash_timer;
        double lean, speed, height; // height: the bike lifted off the ground
        bool rear_down;
        bool foot;
    };
    const Case cases[] = {
        {"stopped", 1, 0.05f, 0, 0, 0, 0, true, true},
        {"crashed, dab or not", 0, 0.05f, 100, 0, 0, 0, true, true},
        {"not asked", 0, 0.05f, 0, 0, 0, 0, true, false},
        {"front up, ground in reach", 1, 0, 0, 0, 0, 0, true, true},
        {"front up, ground out of reach", 1, 0, 0, 0, 0, 20, true, false},
        {"faster than the dab speed", 1, 0.05f, 0, 0, 31, 0, true, false},
        {"fast and upright", 1, 0.05f, 0, 0, 20, 0, true, false},
        {"fast, leaning over", 1, 0.05f, 0, 0.6, 20, 0, true, true},
        {"fast, leaning, rear up", 1, 0.05f, 0, 0.6, 20, 0, false, false},
    };
    // A flat field at height 0 under the bike, for the foot's reach.
    Terrain *t = &terrain_record;
    t->levels = 2;
    t->samples = 9;
    t->spacing = 2;
    t->tile_size = 4;
    t->extent = 16;
    t->heights = (float *)calloc(81, sizeof(float));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        pose(c.lean, 0, c.speed);
        bike_translate(bike, 0, (float)c.height, 0);
        bike->dab = c.dab;
        bike->crash_timer = (int)c.crash_timer;
        bike->front_contact.depth = c.depth;
        bike->rear_contact.depth = c.rear_down ? 0.05f : 0;
        bike->dab_level = 0.5f;
        bike_rider_assists(bike);
        EXPECT_FLOAT_EQ(bike->dab_level, c.foot ? 0.5f + 1.0f / 16 : 0.5f);
    }
    terrain_free(t);
}

TEST_F(BikeSteering, FootPushRightsALeaningBike)
{
    struct Case {
        const char *what;
        double lean, rate, speed;
        float steer, immunity;
        double push; // the frame-relative sideways force at 4 ft up
    };
    const double SMALL = 400 * 0.05 * 32 / M_PI; // 203.7: faded in below pi/32
    const Case cases[] = {
        {"leaning left", 0.3, 0, 0, 0, 0, 400},
        {"leaning right", -0.3, 0, 0, 0, 0, -400},
        {"already rolling up fast", 0.3, -0.5, 0, 0, 0, 0},
        {"slight lean", 0.05, 0, 0, 0, 0, SMALL * 0.2},
        {"slight lean, steered to its side", 0.05, 0, 0, 1, 0, SMALL},
        {"within what the speed allows", 0.3, 0, 14, 0, 0, 0},
        {"struck: no push", 0.3, 0, 0, 0, 10, 0},
        {"upright", 0, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        pose(c.lean, c.rate, c.speed);
        bike->dab = 1;
        bike->front_contact.depth = bike->rear_contact.depth = 0.05f;
        bike->steer = c.steer;
        bike->crash_immunity = c.immunity;
        bike_rider_assists(bike);
        const dReal *f = dBodyGetForce(bike->bodies[BODY_FRAME]);
        EXPECT_NEAR(f[0], c.push * cos(c.lean), 1e-3);
        EXPECT_NEAR(f[1], 0.125 * fabs(c.push) + c.push * sin(c.lean), 1e-3);
    }

    // Past 45 degrees the foot only lifts.
    pose(1.0, 0, 0);
    bike->dab = 1;
    bike->front_contact.depth = bike->rear_contact.depth = 0.05f;
    bike_rider_assists(bike);
    const dReal *f = dBodyGetForce(bike->bodies[BODY_FRAME]);
    EXPECT_NEAR(f[0], 0, 1e-4);
    EXPECT_NEAR(f[1], 400, 1e-3);
}

// A track of two gates, each lap both; line table segments 0 to 3.
class BikeLookahead : public BikeSteering {
protected:
    void SetUp() override
    {
        BikeSteering::SetUp();
        timing_gates = gates;
        timing_gate_count = 2;
        gate_sequence = sequence;
        first_lap_gates = normal_lap_gates = 2;
        first_lap_splits = normal_lap_splits = 2;
        gates[0].centre[0] = 100;
        gates[1].centre[0] = -100;
        lines_table_create(4);
    }
    void TearDown() override
    {
        lines_table_free();
        timing_gates = nullptr;
        timing_gate_count = 0;
        gate_sequence = nullptr;
        first_lap_gates = normal_lap_gates = first_lap_splits = normal_lap_splits = 0;
        BikeSteering::TearDown();
    }
    // A straight line along x from x0, one sample a foot, at z.
    void record(int segment, int slot, int count, float x0, float z, int ticks)
    {
        AutopilotLine *line = &line_table[segment * LINES_PER_SEGMENT + slot];
        line->samples = (LineSample *)calloc((size_t)count, sizeof(LineSample));
        for (int i = 0; i < count; i++) {
            line->samples[i].x = x0 + i;
            line->samples[i].z = z;
        }
        line->count = count;
        line->segment_ticks = ticks;
    }
    void put_frame(double x, double z)
    {
        dBodySetPosition(bike->bodies[BODY_FRAME], x, 0, z);
    }
    void expect_point(float x, float z)
    {
        float p[3];
        bike_lookahead_point(bike, p, 0);
        EXPECT_FLOAT_EQ(p[0], x);
        EXPECT_FLOAT_EQ(p[2], z);
    }

    TimingGate gates[2] = {};
    int32_t sequence[4] = {0, 1, 0, 1};
};

TEST_F(BikeLookahead, FollowsTheFastestLineAheadElseTheNextGate)
{
    bike->gates_passed = 1;
    expect_point(-100, 0); // no line yet: gate 1
    record(1, 3, 10, 0, 7, 500);
    record(1, 7, 10, 0, 9, 400); // the faster line
    record(1, 8, 10, 0, 11, 400); // as fast, later
    put_frame(2.2, 9);
    expect_point(6, 9); // four samples past the nearest
    record(2, 0, 5, 20, 13, 300);
    put_frame(8, 9);
    expect_point(22, 13); // runs into the next segment's line
    put_frame(9.4, 9);
    expect_point(24, 13); // at the last sample: the next segment's own look-ahead
    bike->gates_passed = 2;
    put_frame(0, 0);
    expect_point(24, 13); // nearest is its first sample
    bike->gates_passed = 3; // segment 3 has no line: gate 1 again
    expect_point(-100, 0);
    bike->gates_passed = 5; // lap two wraps onto segment 3, gate 1
    expect_point(-100, 0);
    bike->gates_passed = 4; // lap two's first gate: segment 2 again
    put_frame(20, 13);
    expect_point(24, 13);
}

TEST_F(BikeLookahead, AutoPilotLooksAtItsPathTarget)
{
    bike->personality = 1;
    void *own = bike->path.items;
    LineSample samples[3] = {{1, 0, 2, 0, 0}, {3, 0, 4, 0, 0}, {5, 0, 6, 0, 0}};
    bike->path.items = samples;
    bike->path.count = 3;
    bike->path_target = 1;
    expect_point(3, 4);
    bike->path_target = 3; // past its path: the next gate
    expect_point(100, 0);
    bike->path.items = own;
    bike->path.count = 0;
}

TEST_F(BikeLookahead, StoppedLeaningBikePivotsTowardTheLine)
{
    gates[0].centre[0] = 10; // behind and to the right of the bike at the origin
    gates[0].centre[2] = 50;
    pose(M_PI / 6, 0, 0);
    bike->gates_passed = 2;
    bike_translate(bike, (float)-dBodyGetPosition(bike->bodies[BODY_FRAME])[0], 0,
                   (float)-dBodyGetPosition(bike->bodies[BODY_FRAME])[2]);
    bike_set_auto_dab(bike, 1);
    bike->dab = 1;
    bike->front_contact.depth = bike->rear_contact.depth = 0.05f;
    bike_rider_assists(bike);
    float weight = 32 * bike->total_mass;
    EXPECT_NEAR(dBodyGetForce(bike->bodies[BODY_FRONT_WHEEL])[1], weight, 1e-3);
    EXPECT_NEAR(dBodyGetForce(bike->bodies[BODY_REAR_WHEEL])[1], weight, 1e-3);
    EXPECT_EQ(dBodyGetForce(bike->bodies[BODY_FRAME])[0], 0); // no push this tick
    for (int tick = 0; tick < 8; tick++) {
        step(1);
        clear_forces();
        bike_rider_assists(bike);
    }
    EXPECT_NEAR(dBodyGetAngularVel(bike->bodies[BODY_FRAME])[1], -M_PI / 2, 0.05);

    // Straight ahead: the turn is gentler and the foot pushes as well.
    gates[0].centre[0] = 1;
    gates[0].centre[2] = -50;
    pose(M_PI / 6, 0, 0);
    bike->gates_passed = 2;
    bike->dab = 1;
    bike->front_contact.depth = bike->rear_contact.depth = 0.05f;
    bike_rider_assists(bike);
    EXPECT_EQ(dBodyGetForce(bike->bodies[BODY_FRONT_WHEEL])[1], 0);
    EXPECT_GT(dBodyGetForce(bike->bodies[BODY_FRAME])[0], 100);
}

} // namespace
