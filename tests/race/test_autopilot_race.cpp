// Robots on the sample track through the race tick, headless: without lines they stay braked on
// the gate; with lines they leave it and ride.
#include "bike/vec3.h"
#include "race/autopilot_plan.h"
#include "race/lines.h"
#include "race/standings.h"
#include "race/timing.h"
#include "tests/race/course_lines.h"
#include "tests/race/race_harness.h"
#include "world/timing_gates.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <vector>

namespace {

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
        Vec3 d = sub(frame_position(b), start[slot]);
        EXPECT_LT(hypotf(d.x, d.z), 2.0f) << slot << " left its gate";
        EXPECT_EQ(b->gates_passed, 0) << slot;
    }
}

TEST(AutopilotRace, OnRecordedLinesRobotsFinishALap)
{
    RaceHarness race;
    std::vector<std::vector<LineSample>> lines = record_course_lines(race, atof(getenv("SPD") ? getenv("SPD") : "30"), 0);
    ASSERT_FALSE(lines.empty());
    const int n = 4;
    ASSERT_EQ(race.start(robots(n), 0, 1), 1);
    install_course_lines(lines, 0);
    int ticks = race.run(
        [&] {
            if (current_tick % 640 == 0) {
                for (int slot = 0; slot < n; slot++) {
                    const Bike *b = rider_bikes[slot];
                    Vec3 p = frame_position(b);
                    printf("t %5.1f slot %d gates %d at %.0f %.0f v %.1f target %d/%d rec %d crash %d thr %.2f st %.2f\n",
                           current_tick / 128.0, slot, b->gates_passed, p.x, p.z,
                           sqrtf(length2(body_velocity(b->bodies[BODY_FRAME]))), b->path_target,
                           b->path.count, b->recovery_mode, b->crash_timer, b->throttle, b->steer);
                }
            }
            for (int slot = 0; slot < n; slot++)
                if (!rider_bikes[slot]->finished)
                    return false;
            return true;
        },
        128 * 240);
    EXPECT_LT(ticks, 128 * 240);
}

} // namespace
