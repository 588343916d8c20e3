// The auto pilot's control law and drive on test bikes standing on a flat field: speed control,
// the turn radius, the gap behind another bike, path progress, the launch, the join of a new line,
// the slowdown after the finish, the start sequence and the push of a stuck robot.
#include "bike/bike_controls.h"
#include "race/autopilot_control.h"
#include "race/autopilot_drive.h"
#include "race/lines.h"
#include "race/race_start.h"
#include "services/util/rng.h"
#include "tests/bike/dynamics_world.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

namespace {

const float PI = 3.14159265f;

struct Field {
    Field()
    {
        world.ground([](float, float) { return 0.0f; });
        current_tick = 0;
        race_start_tick = 0;
        race_gate_ready_tick = 0;
    }
    ~Field()
    {
        current_tick = race_start_tick = race_gate_ready_tick = 0;
    }
    Bike *bike(float x = 50, float z = 50)
    {
        Bike *b = world.add_bike("av250(2009)", x, z);
        b->personality = 1;
        return b;
    }
    DynamicsWorld world;
};

Vec3 forward_of(const Bike *b)
{
    return body_direction(b->bodies[BODY_FRAME], {0, 0, -1});
}

// A path of points d ft ahead of the frame along its forward axis, at speed.
void path_ahead(Bike *b, const std::vector<float> &ahead, float speed = 40)
{
    Vec3 p = body_position(b->bodies[BODY_FRAME]), f = forward_of(b);
    b->path.count = 0;
    for (float d : ahead) {
        LineSample s = {p.x + f.x * d, p.y, p.z + f.z * d, speed, 0};
        kova_grow_array_append(&b->path, &s);
    }
}

const LineSample *point(const Bike *b, int i)
{
    return (const LineSample *)b->path.items + i;
}

TEST(AutopilotControl, SpeedControlOnTheGround)
{
    Field field;
    Bike *b = field.bike();
    b->rear_contact.depth = 0.1f;
    b->gear = 2;
    struct Case {
        float v, throttle, brakes;
    };
    static const Case cases[] = {{18, 1, 0}, {19.5f, 0.5f, 0}, {20, 0, 0}, {20.25f, 0, 0.25f},
                                 {22, 0, 1}};
    for (const Case &c : cases) {
        autopilot_speed_control(b, c.v, 20);
        EXPECT_FLOAT_EQ(b->throttle, c.throttle) << c.v;
        EXPECT_FLOAT_EQ(b->front_brake, c.brakes) << c.v;
        EXPECT_FLOAT_EQ(b->rear_brake, c.brakes) << c.v;
        EXPECT_EQ(b->clutch, 1) << "engaged above first gear";
    }
    // In first gear the clutch bites over the last 1000 rpm below the downshift speed.
    b->gear = 0;
    float down = b->def.downshift_rpm;
    for (auto [rpm, clutch] : {std::pair{down - 1500, 0.0f}, {down - 500, 0.5f}, {down, 1.0f},
                               {down + 2000, 1.0f}}) {
        b->engine_speed = rpm / 9.549296f;
        autopilot_speed_control(b, 10, 20);
        EXPECT_NEAR(b->clutch, clutch, 1e-3) << rpm;
    }
    // Crashed, the throttle stays shut.
    b->crash_timer = 100;
    autopilot_speed_control(b, 10, 20);
    EXPECT_EQ(b->throttle, 0);
}

TEST(AutopilotControl, SpeedControlWithTheRearWheelInTheAir)
{
    Field field;
    Bike *b = field.bike();
    dBodyID frame = b->bodies[BODY_FRAME];
    struct Case {
        float rear_below; // ft under the front wheel
        float pitch;      // rad/s about the frame's x axis
        float throttle, clutch, rear_brake;
    };
    static const Case cases[] = {
        {0, 0, 0, 0.125f, 0},          // level: the wheel stops
        {1.5f, 0, 0, 0, 1},            // nose high: the braked wheel pitches it down
        {1.5f, -0.5f, 0, 0.125f, 0},   // already pitching down
        {0, -1.0f, 1, 0.125f, 0},      // nose dropping fast: the spinning wheel lifts it
        {-1, -0.2f, 1, 0.125f, 0},     // rear high and pitching down
        {-1, 0.3f, 0, 0.125f, 0},      // rear high but pitching up
    };
    Vec3 front = body_position(b->bodies[BODY_FRONT_WHEEL]);
    Vec3 rear = body_position(b->bodies[BODY_REAR_WHEEL]);
    for (const Case &c : cases) {
        b->rear_contact.depth = 0;
        dBodySetPosition(b->bodies[BODY_REAR_WHEEL], rear.x, front.y - c.rear_below, rear.z);
        Vec3 w = body_direction(frame, {c.pitch, 0, 0});
        dBodySetAngularVel(frame, w.x, w.y, w.z);
        b->front_brake = b->rear_brake = 0.5f;
        autopilot_speed_control(b, 30, 20);
        EXPECT_EQ(b->throttle, c.throttle) << c.rear_below << " " << c.pitch;
        EXPECT_EQ(b->clutch, c.clutch) << c.rear_below << " " << c.pitch;
        EXPECT_EQ(b->rear_brake, c.rear_brake) << c.rear_below << " " << c.pitch;
        EXPECT_EQ(b->front_brake, 0);
    }
}

TEST(AutopilotControl, TurnRadius)
{
    // Riding toward -z, the side axis +x.
    AutopilotAxes axes = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    struct Case {
        Vec3 point;
        float current, radius;
        const char *what;
    };
    static const Case cases[] = {
        {{3, 0, 5}, 1e7f, 10, "behind, to the side"},
        {{-3, 0, 5}, 1e7f, -10, "behind, to the other side"},
        {{0, 0, 0}, 1e7f, 10, "at the bike"},
        {{10, 0, -17.320508f}, 20, 20, "on the circle the bike turns on"},
        {{1, 0, -10}, 1e7f, 109.0f / 6, "riding straight: pushed to 3 ft off"},
        {{-1, 0, -10}, -1e7f, -109.0f / 6, "the other way"},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(autopilot_turn_radius(c.point, c.current, &axes), c.radius, 0.01f) << c.what;
}

TEST(AutopilotControl, BoxCorners)
{
    AutopilotAxes axes = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    Vec3 out[4];
    autopilot_box_corners(out, {10, 0, 20}, &axes, -2, -8, 2, 4);
    static const Vec3 want[4] = {{8, 0, 12}, {8, 0, 24}, {12, 0, 24}, {12, 0, 12}};
    for (int k = 0; k < 4; k++) {
        EXPECT_FLOAT_EQ(out[k].x, want[k].x) << k;
        EXPECT_FLOAT_EQ(out[k].z, want[k].z) << k;
    }
}

TEST(AutopilotControl, SpeedBehindKeepsAGapThatWidensAfterTheStart)
{
    Field field;
    Bike *self = field.bike(50, 50);
    Bike *other = field.bike(50, 80);
    struct Case {
        float seconds, distance, v, vo, target;
        float want;
        bool cleared;
    };
    static const Case cases[] = {
        {2, 10, 20, 20, 30, 20, false},    // 12 ft gap: no faster than the bike ahead
        {10, 15, 20, 20, 30, 15, false},   // 20 ft gap a few seconds on: slower still
        {130, 10, 20, 20, 30, 19, false},  // and the gap closes again late in the race
        {10, 25, 20, 20, 30, 30, false},   // beyond the gap at the same speed: no cut
        {2, 15, 30, 20, 30, 20, true},     // closing fast: down to its speed
        {2, 20.5f, 30, 20, 30, 25, true},  // closing, half the cut
        {2, 40, 30, 20, 30, 30, false},    // closing, but far enough
    };
    for (const Case &c : cases) {
        current_tick = (int)(c.seconds * 128);
        for (Bike *b : {self, other})
            dBodySetLinearVel(b->bodies[BODY_FRAME], 0, 0, 0);
        Vec3 p = body_position(self->bodies[BODY_FRAME]);
        Vec3 q = body_position(other->bodies[BODY_FRAME]);
        dBodySetPosition(other->bodies[BODY_FRAME], p.x + c.distance, p.y, p.z);
        dBodySetLinearVel(self->bodies[BODY_FRAME], c.v, 0, 0);
        dBodySetLinearVel(other->bodies[BODY_FRAME], c.vo, 0, 0);
        for (int i = 0; i < 4; i++)
            self->followed_lines[i] = i + 1;
        AutopilotAxes axes = autopilot_axes(self);
        float got = autopilot_speed_behind(self, 1e6f, &axes, c.v, c.target, other);
        EXPECT_NEAR(got, c.want, 0.01f) << c.seconds << " s, " << c.distance << " ft";
        EXPECT_EQ(self->followed_lines[0] == 0, c.cleared) << c.seconds << " " << c.distance;
        dBodySetPosition(other->bodies[BODY_FRAME], q.x, q.y, q.z);
    }
}

TEST(AutopilotDrive, PathProgressBetweenThePointsAroundTheBike)
{
    Field field;
    Bike *b = field.bike();
    struct Case {
        std::vector<float> ahead;
        int target;
        float progress;
    };
    const Case cases[] = {
        {{-10, -5, 5, 10}, 4, 2.5f},
        {{-10, -5, 15}, 3, 2.25f},
        {{-10, -5, 5, 10}, 2, 2.0f}, // the point before the target is already behind
        {{5, 10, 15}, 3, 0.0f},      // everything ahead
        {{-10, -5, 5, 10}, 0, 0.0f},
    };
    for (const Case &c : cases) {
        path_ahead(b, c.ahead);
        b->path_target = c.target;
        EXPECT_NEAR(autopilot_path_progress(b), c.progress, 1e-3) << c.target;
    }
}

TEST(AutopilotDrive, LaunchEngagesTheClutchOverAQuarterSecond)
{
    Field field;
    Bike *b = field.bike();
    struct Case {
        float t, clutch, dab;
        int auto_shift;
    };
    static const Case cases[] = {
        {0, 0, 1, 0}, {0.1f, 0.4f, 0.6f, 0}, {0.1875f, 0.75f, 0.25f, 1}, {0.3f, 1, 0, 1},
    };
    for (const Case &c : cases) {
        b->gear = 4;
        b->front_brake = b->rear_brake = b->steer = 1;
        autopilot_launch(b, c.t);
        EXPECT_FLOAT_EQ(b->clutch, c.clutch) << c.t;
        EXPECT_FLOAT_EQ(b->dab, c.dab) << c.t;
        EXPECT_EQ(bike_auto_shift(b), c.auto_shift) << c.t;
        EXPECT_EQ(b->gear, c.auto_shift ? 4 : 1) << "second gear until it bites";
        EXPECT_EQ(b->throttle, 1);
        EXPECT_EQ(b->front_brake + b->rear_brake + b->steer, 0);
    }
}

// A line straight along +x at height 0 and z, from x0 one sample every 10 ft.
AutopilotLine straight_line(std::vector<LineSample> &store, float x0, float z, int count)
{
    store.clear();
    for (int i = 0; i < count; i++)
        store.push_back({x0 + 10 * (float)i, 0, z, 40, 0});
    AutopilotLine line = {};
    line.samples = store.data();
    line.count = count;
    return line;
}

TEST(AutopilotDrive, JoinBridgesThePathOntoTheNewLine)
{
    Field field;
    Bike *b = field.bike();
    std::vector<LineSample> store;
    for (int samples : {6, 1}) {
        // Stale points past the end from an earlier, longer path must not shape the join.
        b->path.count = 0;
        for (int i = 0; i < 20; i++) {
            LineSample far = {5000, 0, 5000, 40, 0};
            kova_grow_array_append(&b->path, &far);
        }
        b->path.count = 0;
        b->path_target = 0;
        AutopilotLine path = straight_line(store, 0, 0, 10);
        autopilot_append_line(b, &path);
        ASSERT_EQ(b->path.count, 15) << "five lead points and the line";
        b->path_target = 12;
        AutopilotLine next = straight_line(store, 130, 10, samples);
        autopilot_append_line(b, &next);
        ASSERT_EQ(b->path.count, 15 + samples);
        // Points 13 and 14 are bridged from point 12 (x 70) onto the line's start (x 130).
        float last_z = 0;
        for (int j = 13; j < 15; j++) {
            const LineSample *p = point(b, j);
            EXPECT_GT(p->x, 70) << samples << " " << j;
            EXPECT_LT(p->x, 130) << samples << " " << j;
            EXPECT_GT(p->z, last_z) << samples << " " << j;
            EXPECT_LT(p->z, 10) << samples << " " << j;
            last_z = p->z;
        }
        EXPECT_EQ(point(b, 15)->x, 130) << "the line itself is kept";
    }
    // Far behind the target, the path is trimmed to 30 points before it.
    b->path_target = 40;
    std::vector<LineSample> more;
    AutopilotLine longer = straight_line(more, 0, 0, 40);
    autopilot_append_line(b, &longer);
    b->path_target = 40;
    AutopilotLine next = straight_line(store, 500, 0, 5);
    int before = b->path.count;
    autopilot_append_line(b, &next);
    EXPECT_EQ(b->path_target, 30);
    EXPECT_EQ(b->path.count, before - 10 + 5);
}

TEST(AutopilotDrive, AfterTheFinishTheRestOfThePathSlowsDown)
{
    Field field;
    Bike *b = field.bike();
    path_ahead(b, {10, 20, 30, 40, 50}, 40);
    b->path_target = 0;
    autopilot_finish(b);
    static const float want[5] = {40, 32.5f, 25, 17.5f, 10};
    for (int j = 0; j < 5; j++)
        EXPECT_FLOAT_EQ(point(b, j)->speed, want[j]) << j;

    // A path of one point: the bike is at its end, nothing to divide.
    path_ahead(b, {10}, 40);
    autopilot_finish(b);
    EXPECT_FLOAT_EQ(point(b, 0)->speed, 40);
}

TEST(AutopilotControl, StandingStillUprightGivesFiniteControls)
{
    Field field;
    Bike *b = field.bike();
    field.world.tick(64);
    dBodyID frame = b->bodies[BODY_FRAME];
    const dReal *q = dBodyGetQuaternion(frame);
    dQuaternion upright = {q[0], 0, q[2], 0}; // the yaw alone: no lean at all
    dNormalize4(upright);
    dBodySetQuaternion(frame, upright);
    for (int i = 0; i < BIKE_BODIES; i++) {
        dBodySetLinearVel(b->bodies[i], 0, 0, 0);
        dBodySetAngularVel(b->bodies[i], 0, 0, 0);
    }
    path_ahead(b, {-5, 0, 20, 40, 60, 80, 100});
    for (int gates : {0, 1}) {
        b->gates_passed = gates;
        b->path_target = 3;
        b->path_target_tick = current_tick;
        b->recovery_mode = 0;
        autopilot_control(b);
        for (float c : {b->throttle, b->clutch, b->front_brake, b->rear_brake, b->steer, b->dab,
                        b->last_throttle})
            EXPECT_TRUE(isfinite(c)) << gates;
        EXPECT_EQ(b->recovery_mode, 0);
    }
    // Three seconds without a target advance hand over to recovery.
    current_tick += 3 * 128 + 1;
    autopilot_control(b);
    EXPECT_EQ(b->recovery_mode, 3);
}

TEST(AutopilotDrive, StartSequenceRevsHoldsAndLaunchesOnTheRidersReaction)
{
    Field field;
    Bike *b = field.bike();
    race_gate_ready_tick = 1280;
    race_start_tick = 1920;
    for (const char *name : {"vorka", "pellun", "asdor", "tester"}) {
        for (uint32_t seed : {1u, 2u, 3u}) {
            rng_seed(seed);
            autopilot_set_personality(b, name);
            const Personality &p = personalities[b->personality];
            b->start_reaction = 0;
            path_ahead(b, {100, 110, 120, 130, 140, 150, 160, 170, 180, 190, 200, 210});
            b->path_target = 1;
            int blips = 0, launch = -1;
            float last_throttle = 0;
            for (current_tick = 0; current_tick < race_start_tick + 128; current_tick++) {
                b->path_target_tick = current_tick;
                autopilot_drive(b);
                if (launch < 0 && b->clutch > 0)
                    launch = current_tick;
                if (current_tick < race_gate_ready_tick) {
                    ASSERT_EQ(b->clutch, 0) << name << " revving on the gate " << current_tick;
                    ASSERT_EQ(b->front_brake, 1);
                    blips += b->throttle == 1 && last_throttle == 0;
                } else if (current_tick >= race_start_tick && launch < 0) {
                    ASSERT_EQ(b->throttle, 1) << name << " holds it open " << current_tick;
                    ASSERT_EQ(b->rear_brake, 1);
                }
                last_throttle = b->throttle;
            }
            EXPECT_GE(blips, 3) << name << ": bursts of revs in ten seconds";
            double reaction = (launch - race_start_tick) / 128.0;
            EXPECT_GE(reaction, p.reaction_min - 1.0 / 128) << name << " " << seed;
            EXPECT_LE(reaction, p.reaction_max + 1.0 / 128) << name << " " << seed;
            EXPECT_EQ(b->front_brake, 0) << "off the gate";
            EXPECT_EQ(b->clutch, 1);
        }
    }
}

TEST(AutopilotDrive, StuckRobotIsPushedThenItsTargetJumps)
{
    Field field;
    Bike *b = field.bike();
    field.world.tick(64);
    current_tick = 20000;
    path_ahead(b, {-100, 80, 90, 100, 110, 120, 130, 140, 150, 160, 170, 180, 190});
    b->path_target = 1;
    b->recovery_mode = 1;
    b->path_target_tick = current_tick - 20 * 128;
    Vec3 target = {point(b, 1)->x, point(b, 1)->y, point(b, 1)->z};
    for (int t = 0; t < 128; t++) {
        autopilot_drive(b);
        field.world.tick();
    }
    EXPECT_EQ(b->throttle, 0);
    EXPECT_EQ(b->clutch, 0);
    EXPECT_EQ(b->front_brake + b->rear_brake, 0);
    Vec3 wheel = body_position(b->bodies[BODY_FRONT_WHEEL]);
    Vec3 v = body_velocity(b->bodies[BODY_FRONT_WHEEL]);
    Vec3 to = sub(target, wheel);
    float toward = (v.x * to.x + v.z * to.z) / hypotf(to.x, to.z);
    EXPECT_GT(toward, 0.5f) << "pulled toward the target at up to 5 ft/s";
    EXPECT_LT(toward, 6.0f);

    // Forty seconds without progress: the target jumps along the path.
    b->path_target_tick = current_tick - 41 * 128;
    autopilot_drive(b);
    EXPECT_EQ(b->path_target, current_tick % b->path.count);
    EXPECT_EQ(b->path_target_tick, current_tick);
    EXPECT_EQ(b->recovery_mode, 3);
}

} // namespace
