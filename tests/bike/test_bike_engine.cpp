// The drivetrain on a real ODE world with no gravity: engine speed from the torque tables, the
// clutch's coupling and slip, automatic shifting and the brake motors.
#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/bike_engine.h"
#include "race/race_start.h"
#include "tests/bike/bike_world.h"

#include <gtest/gtest.h>

#include <math.h>

namespace {

const double RPM = 9.549296585513721; // per rad/s

class BikeEngine : public BikeWorld {
protected:
    void SetUp() override
    {
        BikeWorld::SetUp();
        dWorldSetGravity(physics_world, 0, 0, 0);
        current_tick = 0;
        bike = bike_create("av250(2009)", 0, "5", nullptr, nullptr, nullptr, nullptr);
        bike->flags = 0;
    }
    void TearDown() override
    {
        bike_destroy(bike);
        BikeWorld::TearDown();
    }

    // Rolling forward turns the wheel negatively about its axle; the hinge rate is then positive.
    void roll_rear_wheel(double omega)
    {
        dBodySetAngularVel(bike->bodies[BODY_REAR_WHEEL], -omega, 0, 0);
    }
    double overall_ratio() const
    {
        return bike->def.gear_ratios[bike->gear] * bike->def.primary_ratio * bike->final_drive;
    }
    double rear_wheel_torque() const
    {
        return dBodyGetTorque(bike->bodies[BODY_REAR_WHEEL])[0];
    }
    void clear_forces()
    {
        for (int i = 0; i < BIKE_BODIES; i++)
            dBodySetTorque(bike->bodies[i], 0, 0, 0);
    }

    Bike *bike = nullptr;
};

TEST_F(BikeEngine, PulledClutchIdlesWhereTheClosedThrottleTorqueEnds)
{
    bike_set_clutch(bike, 0);
    EXPECT_EQ(bike_engine_torque(bike), 2); // entry 0 of the closed-throttle table
    for (int tick = 0; tick < 100; tick++) {
        bike_engine_step(bike);
        EXPECT_EQ(rear_wheel_torque(), 0) << "tick " << tick;
        step(1);
    }
    // 9 ticks at 2 lb·ft below 250 rpm, then 32 at 1 lb·ft up to 750 rpm, where the torque is 0:
    // 1.6 rad/s per lb·ft and tick with the engine's inertia of 1/204.8 slug·ft².
    EXPECT_NEAR(bike->engine_speed, 80.0, 1e-3);
    EXPECT_NEAR(bike_engine_rpm(bike), 80.0 * RPM, 1e-2);
    EXPECT_EQ(bike_engine_torque(bike), 0);
    for (int tick = 0; tick < 200; tick++)
        bike_engine_step(bike);
    EXPECT_NEAR(bike->engine_speed, 80.0, 1e-3);
    EXPECT_NEAR(dBodyGetAngularVel(bike->bodies[BODY_REAR_WHEEL])[0], 0, 1e-9);
}

TEST_F(BikeEngine, FullThrottleRevsUpToTheEndOfTheTorqueTable)
{
    bike_set_clutch(bike, 0);
    bike_set_throttle(bike, 1);
    for (int tick = 0; tick < 1000; tick++)
        bike_engine_step(bike);
    // Entry 28 (13750 rpm) is the first without torque; entry 27 adds 13.97 x 1.6 rad/s a tick.
    EXPECT_GE(bike_engine_rpm(bike), 13750);
    EXPECT_LT(bike_engine_rpm(bike), 13750 + 13.97 * 1.6 * RPM);
    float held = bike->engine_speed;
    bike_engine_step(bike);
    EXPECT_EQ(bike->engine_speed, held);
}

TEST_F(BikeEngine, TorqueTableEntryAndNoWheelieCut)
{
    struct Case {
        const char *what;
        double rpm;
        float throttle;
        int stop_wheelies;
        float front_depth, rear_depth;
        double pitch_rate; // rad/s about the frame's x axis, nose up positive
        int entry;         // of the torque tables
        bool cut;
    };
    const Case cases[] = {
        {"12000 rpm uses entry 24", 12000, 1, 0, 0, 0.1f, 0, 24, false},
        {"half throttle", 12000, 0.5f, 0, 0, 0, 0, 24, false},
        {"front up, rear down: cut", 12000, 1, 1, 0, 0.1f, 0, 24, true},
        {"nose falling: no cut", 12000, 1, 1, 0, 0.1f, -0.5, 24, false},
        {"front brake bit alone: no cut", 12000, 1, 2, 0, 0.1f, 0, 24, false},
        {"both wheels down: no cut", 12000, 1, 3, 0.1f, 0.1f, 0, 24, false},
        {"engine braking is not cut", 12000, 0, 3, 0, 0.1f, 0, 24, false},
        {"negative speed uses entry 0", -500, 0, 0, 0, 0, 0, 0, false},
        {"far past the table uses entry 49", 40000, 1, 0, 0, 0, 0, 49, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bike->engine_speed = (float)(c.rpm / RPM);
        bike->throttle = c.throttle;
        bike_set_stop_wheelies(bike, c.stop_wheelies);
        bike->front_contact.depth = c.front_depth;
        bike->rear_contact.depth = c.rear_depth;
        dBodySetAngularVel(bike->bodies[BODY_FRAME], c.pitch_rate, 0, 0);
        float closed = bike->def.torque_closed[c.entry], open = bike->def.torque_open[c.entry];
        float want = c.cut ? 0 : closed + (open - closed) * c.throttle;
        EXPECT_FLOAT_EQ(bike_engine_torque(bike), want);
    }
}

TEST_F(BikeEngine, AutomaticClutchAndEngineBraking)
{
    struct Case {
        float auto_rpm, engine_rpm, lever;
        double wheel_omega; // rad/s, rolling forward
        float c;            // the coupling fraction the torque must show
    };
    const Case cases[] = {
        {5000, 5000, 1, 0, 0},      // fully open at the automatic clutch's speed
        {5000, 6000, 1, 0, 0.5f},   // half way through its 2000 rpm
        {5000, 6000, 0.25f, 0, 0.25f}, // the lever opens it further
        {5000, 7500, 0.75f, 0, 0.75f}, // above 7000 rpm the lever alone decides
        {5000, 0, 1, 5, 1},         // the wheel drives the engine: not released
        {5000, 0, 0, 5, 0},         // unless the lever is pulled
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.auto_rpm << " / " << k.engine_rpm << " rpm, lever "
                                        << k.lever << ", wheel " << k.wheel_omega);
        bike_reset(bike);
        clear_forces();
        bike_set_auto_clutch_rpm(bike, k.auto_rpm);
        bike_set_clutch(bike, k.lever);
        bike->engine_speed = (float)(k.engine_rpm / RPM);
        roll_rear_wheel(k.wheel_omega);
        // The spring is not deflected, so the coupling is the damper on the speed difference.
        double tau = (bike->engine_speed - overall_ratio() * k.wheel_omega) * 0.75;
        bike_engine_step(bike);
        EXPECT_NEAR(rear_wheel_torque(), -k.c * k.c * tau, 1e-3 * fabs(tau) + 1e-6);
        EXPECT_NEAR(dBodyGetTorque(bike->bodies[BODY_FRAME])[0], k.c * k.c * tau,
                    1e-3 * fabs(tau) + 1e-6);
    }
}

TEST_F(BikeEngine, ClutchSlipsPastWhatTheLeverHolds)
{
    bike_set_auto_clutch_rpm(bike, 0);
    bike_set_clutch(bike, 0.5f);
    bike->engine_speed = (float)(4000 / RPM);
    bike->clutch_windup = 1.0f; // beyond the lever's pi/8
    bike_engine_step(bike);
    // The torque still sees the whole deflection ...
    double tau = (4000 / RPM) * 0.75 + 7500 * 1.0;
    EXPECT_NEAR(rear_wheel_torque(), -0.25 * tau, 1e-2);
    // ... and the engine end was dragged back to pi/8 before it turned on with the engine.
    double turned = PHYSICS_TICK * bike->engine_speed / overall_ratio();
    EXPECT_NEAR(bike->clutch_windup - turned, M_PI / 8, 1e-5);
    EXPECT_LT(bike->engine_speed, 4000 / RPM); // the clutch loads the engine
}

TEST_F(BikeEngine, WindUpStaysWithinOneTurnWhateverTheEngineDoes)
{
    struct Case {
        float windup, engine_speed;
    };
    const Case cases[] = {
        {3.1f, 2000},      {-3.1f, -2000},   {1e30f, 0},      {INFINITY, 0},
        {nanf(""), 0},     {0, 1e12f},       {0, INFINITY},   {0, -1e25f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.windup << ", " << c.engine_speed);
        bike->clutch_windup = c.windup;
        bike->engine_speed = c.engine_speed;
        bike_engine_step(bike);
        EXPECT_TRUE(bike->clutch_windup >= -M_PI && bike->clutch_windup <= M_PI)
            << bike->clutch_windup;
        clear_forces();
    }
}

TEST_F(BikeEngine, AutomaticShiftingFollowsTheWheelSpeed)
{
    // Compressing the rear suspension: the swingarm's wheel end turned up against the frame.
    auto load_swingarm = [&](double angle) {
        dMatrix3 r;
        dRFromAxisAndAngle(r, 1, 0, 0, angle);
        dBodySetRotation(bike->bodies[BODY_SWINGARM], r);
    };
    struct Case {
        const char *what;
        int gear;
        double wheel_rpm; // as engine speed in the current gear
        int tick;
        bool loaded, sliding, auto_shift;
        int expected;
    };
    const Case cases[] = {
        {"upshift", 0, 13000, 64, true, false, true, 1},
        {"downshift", 2, 7000, 32, true, false, true, 1},
        {"between the shift points", 2, 10000, 0, true, false, true, 2},
        {"first is the lowest", 0, 1000, 0, true, false, true, 0},
        {"no sixth gear on this bike", 4, 13000, 0, true, false, true, 4},
        {"only every 32 ticks", 0, 13000, 33, true, false, true, 0},
        {"not with the rear suspension extended", 0, 13000, 0, false, false, true, 0},
        {"not while the rear wheel slides", 0, 13000, 0, true, true, true, 0},
        {"not without the aid", 0, 13000, 0, true, false, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bike_reset(bike);
        bike->flags = c.auto_shift ? BIKE_AUTO_SHIFT : 0;
        bike_set_gear(bike, c.gear);
        bike_set_clutch(bike, 0);
        current_tick = c.tick;
        load_swingarm(c.loaded ? -0.05 : 0);
        if (c.loaded) {
            ASSERT_LT(dJointGetHingeAngle(bike->joints[JOINT_SWINGARM]), -0.01);
        }
        roll_rear_wheel(c.wheel_rpm / (overall_ratio() * RPM));
        bike->rear_contact.depth = 0.05f;
        bike->rear_contact.velocity[2] = c.sliding ? 2.5f : 1.5f;
        bike_engine_step(bike);
        EXPECT_EQ(bike->gear, c.expected);
    }
}

TEST_F(BikeEngine, BrakesAreAxleMotorsWithTheirReleases)
{
    struct Case {
        const char *what;
        int flags;
        float front_depth, front_slide, rear_depth, rear_slide; // slide: contact speed ft/s
        float front_torque, rear_torque;
    };
    const int FRONT_RELEASE = STOP_WHEELIES_FRONT << BIKE_STOP_WHEELIES_SHIFT;
    const Case cases[] = {
        {"plain brakes", 0, 0.1f, 10, 0.1f, 10, 250, 125},
        {"front antilock while it slides", BIKE_FRONT_ANTILOCK, 0.1f, 2.5f, 0.1f, 10, 0, 125},
        {"front antilock back at 2 ft/s", BIKE_FRONT_ANTILOCK, 0.1f, 2, 0.1f, 10, 250, 125},
        {"front antilock in the air", BIKE_FRONT_ANTILOCK, 0, 10, 0.1f, 10, 250, 125},
        {"rear antilock", BIKE_REAR_ANTILOCK, 0.1f, 10, 0.1f, 10, 250, 0},
        {"stoppie release", FRONT_RELEASE, 0.1f, 0, 0, 0, 0, 125},
        {"no stoppie with both down", FRONT_RELEASE, 0.1f, 0, 0.1f, 0, 250, 125},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bike->flags = (uint8_t)c.flags;
        bike_set_front_brake(bike, 1);
        bike_set_rear_brake(bike, 0.5f);
        bike->front_contact.depth = c.front_depth;
        bike->front_contact.velocity[0] = c.front_slide;
        bike->rear_contact.depth = c.rear_depth;
        bike->rear_contact.velocity[1] = c.rear_slide;
        bike_engine_step(bike);
        dJointID front = bike->joints[JOINT_FRONT_AXLE], rear = bike->joints[JOINT_REAR_AXLE];
        EXPECT_EQ(dJointGetHingeParam(front, dParamVel), 0);
        EXPECT_EQ(dJointGetHingeParam(rear, dParamVel), 0);
        EXPECT_FLOAT_EQ(dJointGetHingeParam(front, dParamFMax), c.front_torque);
        EXPECT_FLOAT_EQ(dJointGetHingeParam(rear, dParamFMax), c.rear_torque);
    }
}

} // namespace
