// Riding on a long flat field: top speed in each gear, braking to a stop, the way steering turns
// the bike, and the aids that keep a slow bike on its wheels. The controls go through the
// setters every tick, as the shell passes them.
#include "bike/bike_controls.h"
#include "bike/bike_engine.h"
#include "tests/bike/dynamics_world.h"

#include <gtest/gtest.h>

#include <math.h>

namespace {

const char BIKE[] = "av250(2009)";
const float START_X = 1000, START_Z = 8000; // facing -z, 8000 ft of field ahead

// One bike on its own long flat field; each case makes its own.
struct Ride {
    explicit Ride(const char *definition = BIKE)
    {
        world.ground([](float, float) { return 10.0f; }, 10, 4);
        bike = world.add_bike(definition, START_X, START_Z, 0);
    }

    // Controls through the setters, as the shell passes them each tick.
    void tick(float throttle, float clutch, float front_brake = 0, float rear_brake = 0,
              float steer = 0)
    {
        bike_set_throttle(bike, throttle);
        bike_set_clutch(bike, clutch);
        bike_set_front_brake(bike, front_brake);
        bike_set_rear_brake(bike, rear_brake);
        bike_set_steer(bike, steer);
        world.tick();
        max_lean = fmaxf(max_lean, fabsf(frame_lean(bike)));
    }
    // The rider aids of the highest stability preset, the game's default.
    void steady_aids()
    {
        bike_set_roll_damping(bike, 80);
        bike_set_roll_limit_angle(bike, (float)(35 * M_PI / 180));
        bike_set_roll_limit_factor(bike, 32);
        bike_set_direct_steering(bike, 0);
        bike_set_slow_damping_speed(bike, 40);
        bike_set_slow_damping_factor(bike, 2);
    }
    // Rolling straight ahead at speed, leaning by lean (positive left), wheels turning with it.
    void launch(float speed, float lean)
    {
        const dReal *f = dBodyGetPosition(bike->bodies[BODY_FRAME]);
        double centre[3] = {f[0], f[1], f[2]};
        dMatrix3 r;
        dRFromAxisAndAngle(r, 0, 0, 1, lean);
        for (dBodyID body : bike->bodies) {
            const dReal *p = dBodyGetPosition(body);
            dVector3 d = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]}, q;
            dMultiply0_331(q, r, d);
            dBodySetPosition(body, centre[0] + q[0], centre[1] + q[1], centre[2] + q[2]);
            dBodySetRotation(body, r);
            dBodySetLinearVel(body, 0, 0, -speed);
        }
        const BikeDef &d = bike->def;
        spin(bike->bodies[BODY_FRONT_WHEEL], speed / d.front_wheel.ring_radius);
        spin(bike->bodies[BODY_REAR_WHEEL], speed / d.rear_wheel.ring_radius);
    }
    static void spin(dBodyID wheel, float rate)
    {
        dVector3 w;
        dBodyVectorToWorld(wheel, -rate, 0, 0, w);
        dBodySetAngularVel(wheel, w[0], w[1], w[2]);
    }
    float x() const
    {
        return (float)dBodyGetPosition(bike->bodies[BODY_FRAME])[0];
    }
    float z() const
    {
        return (float)dBodyGetPosition(bike->bodies[BODY_FRAME])[2];
    }
    // The x part of the frame's forward direction (it starts facing -z).
    float heading_x() const
    {
        return (float)-dBodyGetRotation(bike->bodies[BODY_FRAME])[2];
    }

    DynamicsWorld world;
    Bike *bike = nullptr;
    float max_lean = 0;
};

// Full throttle in one gear runs the engine to the end of its torque table, where the curve
// falls to zero; with no air drag that, and the gear's overall ratio, set the top speed.
TEST(BikeRiding, TopSpeedInEachGearFollowsTheGearRatios)
{
    struct Case {
        const char *bike;
        int gear;
    };
    const Case cases[] = {{BIKE, 0}, {BIKE, 1}, {BIKE, 2}, {BIKE, 3}, {BIKE, 4},
                          {"cz125", 0}, {"cz125", 5}};
    float first_gear_speed = 0, first_gear_ratio = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bike << " gear " << c.gear + 1);
        Ride ride(c.bike);
        Bike *b = ride.bike;
        bike_set_gear(b, c.gear);
        ASSERT_EQ(b->gear, c.gear);
        for (int t = 0; t < 2304; t++)
            ride.tick(1, 1);
        double speed = 0, rpm = 0;
        for (int t = 0; t < 256; t++) {
            ride.tick(1, 1);
            speed += frame_speed(b) / 256;
            rpm += bike_engine_rpm(b) / 256;
        }
        const BikeDef &d = b->def;
        int end = 5;
        while (d.torque_open[end] > 0)
            end++;
        double ceiling = (end - 0.5) * 500; // where the first entry without torque begins
        EXPECT_GT(rpm, ceiling - 500);
        EXPECT_LT(rpm, ceiling + 500);

        float ratio = d.gear_ratios[c.gear] * d.primary_ratio * b->final_drive;
        double rolling_radius = speed / (rpm / 9.549296585513721 / ratio);
        EXPECT_GT(rolling_radius, 0.95) << speed << " ft/s at " << rpm << " rpm";
        EXPECT_LT(rolling_radius, 1.1);
        if (c.gear == 0) {
            first_gear_speed = (float)speed;
            first_gear_ratio = ratio;
        } else {
            EXPECT_NEAR(speed / first_gear_speed, first_gear_ratio / ratio, 0.03 * speed /
                                                                                first_gear_speed);
        }
        EXPECT_LT(fabsf(frame_lean(b)), 0.05f);
        EXPECT_GT(b->front_contact.depth, 0);
        EXPECT_EQ(b->crash_timer, 0);
    }
}

TEST(BikeRiding, BrakingStopsTheBike)
{
    struct Case {
        const char *what;
        float front, rear;
        float max_ticks, min_feet, max_feet; // to a stop
    };
    const Case cases[] = {
        {"both brakes", 1, 1, 640, 80, 250},
        {"front brake", 1, 0, 768, 100, 350},
        {"rear brake", 0, 1, 1280, 150, 700},
        {"no brakes", 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Ride ride;
        Bike *b = ride.bike;
        bike_set_auto_dab(b, 1);
        bike_set_gear(b, 2);
        for (int t = 0; t < 1536; t++)
            ride.tick(1, 1);
        ASSERT_GT(frame_speed(b), 80);
        float z0 = ride.z();
        int ticks = 0;
        ride.max_lean = 0;
        for (; ticks < 1280 && frame_speed(b) > 0.5f; ticks++)
            ride.tick(0, 0, c.front, c.rear);
        if (c.max_ticks == 0) {
            EXPECT_GT(frame_speed(b), 60) << "coasting for ten seconds";
            continue;
        }
        float feet = z0 - ride.z();
        EXPECT_LT(ticks, c.max_ticks);
        EXPECT_GT(feet, c.min_feet);
        EXPECT_LT(feet, c.max_feet);
        EXPECT_LT(ride.max_lean, 0.2f) << "stays upright while braking";
        EXPECT_EQ(b->crash_timer, 0);
    }
}

// Steering turns the bars; the bike answers by leaning against them, toward -steer, and turns the
// way it leans: +1 leans it right and turns it right.
TEST(BikeRiding, SteeringLeansAndTurnsTheBike)
{
    struct Case {
        const char *what;
        bool steady; // the default preset's aids; else the bike's own setup
        float steer;
        float final_lean_max; // upright again, or still turning
    };
    const Case cases[] = {
        {"lean target, right", true, 1, 0.1f},
        {"lean target, left", true, -1, 0.1f},
        {"direct steering, right", false, 1, 1.2f},
        {"direct steering, left", false, -1, 1.2f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Ride ride;
        Bike *b = ride.bike;
        if (c.steady)
            ride.steady_aids();
        bike_set_gear(b, 1);
        for (int t = 0; t < 512; t++)
            ride.tick(1, 1);
        ASSERT_GT(frame_speed(b), 60);
        ASSERT_LT(fabsf(ride.heading_x()), 0.01f);
        float x0 = ride.x();

        float lean_in_the_pulse = 0;
        for (int t = 0; t < 32 + 640; t++) {
            ride.tick(0.3f, 1, 0, 0, t < 32 ? c.steer : 0);
            if (t == 31)
                lean_in_the_pulse = frame_lean(b);
        }
        EXPECT_LT(lean_in_the_pulse * c.steer, -0.1f);
        EXPECT_GT(ride.heading_x() * c.steer, 0.1f) << "turned to the side it leaned";
        EXPECT_GT((ride.x() - x0) * c.steer, 10);
        EXPECT_LT(fabsf(frame_lean(b)), c.final_lean_max);
        EXPECT_GT(b->front_contact.depth, 0);
        EXPECT_GT(b->rear_contact.depth, 0);
        EXPECT_EQ(b->crash_timer, 0);
        EXPECT_EQ(b->mishap, 0);
    }
}

// A bike rolling out slowly, pushed off upright by a little: the dab foot keeps it on its wheels
// down to a stop (with the steadier aids it hardly leans); without it the bike falls over.
TEST(BikeRiding, AidsKeepASlowBikeUpright)
{
    struct Case {
        float speed, lean;
        bool auto_dab, steady;
    };
    const Case cases[] = {
        {8, 0.1f, true, false},  {12, 0.1f, true, false}, {8, -0.1f, true, true},
        {12, 0.1f, true, true},  {8, 0.1f, false, false}, {12, 0.1f, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.speed << " ft/s, lean " << c.lean
                                        << (c.auto_dab ? ", dab" : "")
                                        << (c.steady ? ", steady aids" : ""));
        Ride ride;
        Bike *b = ride.bike;
        bike_set_auto_dab(b, c.auto_dab);
        if (c.steady)
            ride.steady_aids();
        ride.launch(c.speed, c.lean);
        for (int t = 0; t < 1280; t++)
            ride.tick(0, 0);
        if (c.auto_dab) {
            EXPECT_EQ(b->mishap, 0) << "nothing but the wheels touched the ground";
            if (c.steady) {
                EXPECT_LT(ride.max_lean, 0.3f);
            }
            EXPECT_LT(fabsf(frame_lean(b)), 0.1f) << "stands upright at the end";
            EXPECT_LT(frame_speed(b), 0.5f);
            EXPECT_GT(b->front_contact.depth, 0);
            EXPECT_GT(b->rear_contact.depth, 0);
        } else {
            EXPECT_GT(fabsf(frame_lean(b)), 1.2f) << "lies on its side";
            EXPECT_EQ(b->mishap, 1);
        }
    }
}

} // namespace

// Past the height field's edge the ground goes on at the edge samples' heights: a bike ridden
// straight off the field keeps its wheels on the ground, also far beyond a field's width.
TEST(BikeRiding, RidingStraightOffTheFieldStaysOnTheGround)
{
    struct Case {
        const char *what;
        GroundShape ground;
        float x, z, yaw; // the start, 100 ft inside an edge, heading for it
        int axis;        // 0: x grows, 2: z falls
    };
    const Case cases[] = {
        {"flat, off the near edge", [](float, float) { return 10.0f; }, 256, 100, 0, 2},
        {"climbing to the far edge", [](float x, float) { return 10 + 0.04f * x; }, 412, 256,
         FACING_PLUS_X, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DynamicsWorld world;
        world.ground(c.ground, 6, 4); // 512 ft a side
        Bike *b = world.add_bike(BIKE, c.x, c.z, c.yaw);
        bike_set_gear(b, 3);
        auto beyond = [&] {
            float v = (float)dBodyGetPosition(b->bodies[BODY_FRAME])[c.axis];
            return c.axis == 0 ? v - 512 : -v;
        };
        float lowest = 1e9f, highest = 0;
        int ticks = 0;
        for (; ticks < 128 * 30 && beyond() < 1500; ticks++) {
            bike_set_throttle(b, 1);
            bike_set_clutch(b, 1);
            world.tick();
            if (beyond() > 0) {
                float clearance = ground_clearance(b, BODY_FRAME);
                lowest = fminf(lowest, clearance);
                highest = fmaxf(highest, clearance);
            }
        }
        EXPECT_GT(beyond(), 1500) << "after " << ticks << " ticks";
        EXPECT_GT(lowest, 1.0f) << "never sinks into the ground";
        EXPECT_LT(highest, 2.5f) << "nor leaves it";
        EXPECT_GT(b->front_contact.depth, 0);
        EXPECT_GT(b->rear_contact.depth, 0);
        EXPECT_EQ(b->crash_timer, 0);
    }
}
