// Robots on the sample track through the race tick, headless: without lines they stay braked on
// the gate; with lines they leave it and ride.
#include "bike/bike_controls.h"
#include "bike/bike_terrain_contacts.h"
#include "bike/vec3.h"
#include "race/autopilot_plan.h"
#include "race/lines.h"
#include "race/standings.h"
#include "race/timing.h"
#include "tests/race/race_harness.h"
#include "world/timing_gates.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

namespace {

// Takes slots 0 to count - 1 in order; RaceHarness::start leaves the other gates at GATE_EMPTY.
std::vector<std::pair<int, int>> robots(int count)
{
    std::vector<std::pair<int, int>> field;
    for (int slot = 0; slot < count; slot++)
        field.push_back({slot, GATE_ROBOT});
    return field;
}

Vec3 frame_position(const Bike *b)
{
    return body_position(b->bodies[BODY_FRAME]);
}

TEST(AutopilotRace, WithoutLinesRobotsStayBrakedOnTheGate)
{
    // sample_lines is not called before start, so the robots have nothing to build a path from.
    RaceHarness race;
    ASSERT_EQ(race.start(robots(6), 0, 1), 1);
    std::vector<Vec3> start;
    for (int slot = 0; slot < 6; slot++)
        start.push_back(frame_position(rider_bikes[slot]));
    race.run([] { return current_tick > race_start_tick + 3 * 128; }, 20000);
    for (int slot = 0; slot < 6; slot++) {
        const Bike *b = rider_bikes[slot];
        EXPECT_EQ(b->throttle, 0) << slot;
        EXPECT_EQ(b->front_brake, 1) << slot;
        EXPECT_EQ(b->rear_brake, 1) << slot;
        // Only the horizontal distance counts, so a bike settling on its suspension does not look
        // like one leaving its gate.
        Vec3 d = sub(frame_position(b), start[slot]);
        EXPECT_LT(hypotf(d.x, d.z), 2.0f) << slot << " left its gate";
        EXPECT_EQ(b->gates_passed, 0) << slot;
    }
}

TEST(AutopilotRace, OnTheSampleLinesRobotsRevHoldAndLaunchOnTheirReaction)
{
    RaceHarness race;
    ASSERT_TRUE(race.sample_lines());
    const int n = 8;
    ASSERT_EQ(race.start(robots(n), 0, 1, 2), 1);
    std::vector<int> launch(n, -1), revs(n, 0), rests(n, 0);
    // The predicate doubles as a per-tick observer: run calls it before each tick, so it sees the
    // controls the previous tick left behind. Only its return value ends the run, one second after
    // the start.
    race.run(
        [&] {
            for (int slot = 0; slot < n; slot++) {
                const Bike *b = rider_bikes[slot];
                if (current_tick < race_gate_ready_tick) {
                    revs[slot] += b->throttle == 1;
                    rests[slot] += b->throttle == 0;
                }
                // The launch is recorded before the checks below, so on the tick where the clutch
                // first bites they are already skipped; by then the robot may release the brake.
                if (launch[slot] < 0 && b->clutch > 0)
                    launch[slot] = current_tick;
                // Tick 0 is left out because the predicate first runs before any race tick has set
                // the controls.
                if (launch[slot] < 0 && current_tick > 0) {
                    EXPECT_EQ(b->front_brake, 1) << slot << " at " << current_tick;
                    EXPECT_EQ(b->clutch, 0) << slot << " at " << current_tick;
                }
                if (launch[slot] < 0 && current_tick > race_start_tick) {
                    EXPECT_EQ(b->throttle, 1) << slot << " holds it open at " << current_tick;
                }
            }
            return current_tick > race_start_tick + 128;
        },
        20000);
    for (int slot = 0; slot < n; slot++) {
        const Bike *b = rider_bikes[slot];
        const Personality &p = personalities[b->personality];
        EXPECT_GT(revs[slot], 0) << slot << " revs on the gate";
        // Ticks at part throttle count in neither total, so this asks for more fully shut ticks
        // than fully open ones.
        EXPECT_GT(rests[slot], revs[slot]) << slot << " in bursts";
        // A slot still at -1 would turn into a meaningless negative reaction below, hence the
        // assert.
        ASSERT_GE(launch[slot], 0) << slot << " never let the clutch out";
        // The clutch shows its first bite the tick after the reaction.
        double reaction = (launch[slot] - race_start_tick) * PHYSICS_TICK;
        EXPECT_GE(reaction, p.reaction_min) << slot << " " << p.name;
        EXPECT_LE(reaction, p.reaction_max + 2 * PHYSICS_TICK) << slot << " " << p.name;
        EXPECT_EQ(b->front_brake, 0) << slot;
        EXPECT_GT(b->path.count, 0) << slot << " has a path";
    }
}

TEST(AutopilotRace, OnTheSampleLinesRobotsFinishALap)
{
    RaceHarness race;
    ASSERT_TRUE(race.sample_lines());
    const int n = 4;
    ASSERT_EQ(race.start(robots(n), 0, 1, 2), 1);
    // The limit is 128 * 300 = 38400 ticks, five minutes. run returns that same number when time
    // runs out, so the final check for less shows that the predicate ended the run.
    int ticks = race.run(
        [&] {
            for (int slot = 0; slot < n; slot++)
                if (!rider_bikes[slot]->finished)
                    return false;
            return true;
        },
        128 * 300);
    for (int slot = 0; slot < n; slot++) {
        const Bike *b = rider_bikes[slot];
        EXPECT_TRUE(b->finished) << slot << " on gate index " << b->gates_passed;
        for (float c : {b->throttle, b->clutch, b->front_brake, b->rear_brake, b->steer, b->dab})
            EXPECT_TRUE(isfinite(c)) << slot;
    }
    EXPECT_LT(ticks, 128 * 300);
}

TEST(AutopilotRace, ABlockedRobotIsPushedAfterNineteenSeconds)
{
    RaceHarness race;
    ASSERT_TRUE(race.sample_lines());
    ASSERT_EQ(race.start(robots(1), 0, 1, 2), 1);
    Bike *b = rider_bikes[0];
    // Riding upright on the ground, still slow off the gate (stopped dead from speed, a bike
    // crashes), then held where it is from now on, as if jammed against something.
    race.run(
        [b] {
            return current_tick > race_start_tick + 2 * 128 && bike_terrain_touching(b) &&
                   fabsf(bike_body_lean(b->bodies[BODY_FRAME])) < 0.03f;
        },
        20000);
    ASSERT_GT(b->path.count, 0);
    // A crash also keeps the throttle shut, which could blur the push looked for below.
    ASSERT_EQ(b->crash_timer, 0);
    Vec3 held[BIKE_BODIES];
    for (int i = 0; i < BIKE_BODIES; i++)
        held[i] = body_position(b->bodies[i]);
    int blocked_at = current_tick, pushed_at = -1;
    race.run(
        [&] {
            // Repeated before every tick, since each tick may move the bodies again. Every body is
            // put back, not just the frame, so the bike keeps its shape, and zeroed velocities
            // stop the push from building up speed.
            for (int i = 0; i < BIKE_BODIES; i++) {
                dBodySetPosition(b->bodies[i], held[i].x, held[i].y, held[i].z);
                dBodySetLinearVel(b->bodies[i], 0, 0, 0);
                dBodySetAngularVel(b->bodies[i], 0, 0, 0);
            }
            // Zero throttle, clutch and brakes alone could be plain coasting; a nonzero
            // recovery_mode tells the push apart.
            bool pushed = b->throttle == 0 && b->clutch == 0 && b->front_brake == 0 &&
                          b->rear_brake == 0 && b->recovery_mode != 0;
            if (pushed && pushed_at < 0)
                pushed_at = current_tick;
            // Thirty seconds outlasts the 19 s wait but stops short of the forty after which the
            // target jumps and path_target_tick is reset, which the measurement below relies on.
            return current_tick > blocked_at + 30 * 128;
        },
        40 * 128);
    ASSERT_GE(pushed_at, 0) << "never pushed";
    // Counted from the last target advance rather than from blocked_at, because that is the clock
    // the push goes by. At 128 ticks a second, 19 s is 2432 ticks, so the two bounds admit 2433 or
    // 2434.
    double waited = (pushed_at - b->path_target_tick) * PHYSICS_TICK;
    EXPECT_GT(waited, 19) << "pushed only once 19 s passed without a target advance";
    EXPECT_LT(waited, 19 + 3 * PHYSICS_TICK);
}

} // namespace
