// Timing on a straight test course: gate crossings with cuts, turning back and lap lines, the
// finish of a laps-only race, lap times, segments, and gate times from the server.
#include "tests/race/gate_course.h"

#include <gtest/gtest.h>
#include <limits.h>

namespace {

TEST(Timing, CrossingsCutsTurningBackAndLapLines)
{
    GateCourse course;
    Bike *b = course.rider(0);

    GateCourse::step_at(b, 0, -0.5f);
    EXPECT_EQ(b->gates_passed, 0) << "short of the line";
    GateCourse::wheel_at(b, 0, 0.5f, 10.5f);
    timing_step_bike(b);
    EXPECT_EQ(b->gates_passed, 0) << "beside the gate";
    current_tick = 5;
    GateCourse::step_at(b, 0);
    EXPECT_EQ(b->gates_passed, 1);
    EXPECT_EQ(timing_gate_tick(b, 0), 5);

    // Cut past index 1 into index 2: 1 stays missed.
    current_tick = 40;
    GateCourse::step_at(b, 2);
    EXPECT_EQ(b->gates_passed, 3);
    EXPECT_EQ(timing_gate_tick(b, 1), -1);
    EXPECT_EQ(timing_gate_tick(b, 2), 40);

    // Turning back into the missed gate takes it; the gates after it are crossed anew.
    current_tick = 60;
    GateCourse::step_at(b, 1);
    EXPECT_EQ(b->gates_passed, 2);
    EXPECT_EQ(timing_gate_tick(b, 1), 60);
    current_tick = 80;
    GateCourse::step_at(b, 2);
    EXPECT_EQ(b->gates_passed, 3);
    EXPECT_EQ(timing_gate_tick(b, 2), 80);

    // Index 3 is the lap line: nothing beyond it counts until it is crossed.
    for (int k : {4, 5}) {
        GateCourse::step_at(b, k);
        EXPECT_EQ(b->gates_passed, 3) << k;
    }
    EXPECT_EQ(timing_laps_completed(b), 0);
    GateCourse::step_at(b, 3, -0.1f); // riding backwards through it is no crossing either
    EXPECT_EQ(b->gates_passed, 3);
    current_tick = 100;
    GateCourse::step_at(b, 3);
    EXPECT_EQ(b->gates_passed, 4);
    EXPECT_EQ(timing_laps_completed(b), 1);
    EXPECT_EQ(timing_gates_into_lap(b), 1);
    EXPECT_EQ(timing_gate_tick(b, 3), 100);
}

// Rides the bike through indexes up to (not including) end, a tick apart.
void ride(Bike *b, int end)
{
    while (b->gates_passed < end && !b->finished) {
        current_tick += 10;
        GateCourse::step_at(b, b->gates_passed);
    }
}

TEST(Timing, LapsOnlyRaceEndsWhenTheLeaderCrossesTheLastLineAndTheRestOnTheirNext)
{
    GateCourse course;
    race_finish_lap = 3;
    Bike *leader = course.rider(0), *lapped = course.rider(1);
    ride(leader, 11);
    EXPECT_FALSE(leader->finished) << "lap 3 under way";
    ride(lapped, 6);
    ride(leader, 12);
    EXPECT_TRUE(leader->finished) << "over the line of lap 3";
    EXPECT_EQ(timing_laps_completed(leader), 3);

    ride(lapped, 7);
    EXPECT_FALSE(lapped->finished);
    ride(lapped, 8);
    EXPECT_TRUE(lapped->finished) << "its next lap line after the leader's finish";
    EXPECT_EQ(timing_laps_completed(lapped), 2);
    int passed = lapped->gates_passed;
    GateCourse::step_at(lapped, passed);
    EXPECT_EQ(lapped->gates_passed, passed) << "a finished bike is not timed any more";
    EXPECT_EQ(results_final, 1);
}

TEST(Timing, LapTimesGatesIntoLapAndSegments)
{
    GateCourse course;
    Bike *b = course.rider(0);
    race_start_tick = 100;
    GateCourse::times(b, {150, 200});
    EXPECT_EQ(timing_lap_time(b, 1), 0.0f) << "before the first lap line";
    EXPECT_EQ(timing_lap_time(b, -1), 0.0f);
    EXPECT_EQ(timing_gates_into_lap(b), 2);

    GateCourse::times(b, {150, 200, 250, 300, 350, 400, 450, 520});
    EXPECT_FLOAT_EQ(timing_lap_time(b, 1), 200 / 128.0f);
    EXPECT_FLOAT_EQ(timing_lap_time(b, 2), 220 / 128.0f);
    EXPECT_FLOAT_EQ(timing_lap_time(b, -1), 220 / 128.0f) << "the last completed";
    EXPECT_EQ(timing_lap_time(b, 3), 0.0f);
    EXPECT_EQ(timing_lap_time(b, 0), 0.0f);
    EXPECT_EQ(timing_gates_into_lap(b), 1);
    GateCourse::times(b, {150, 200, 250, -1, 350, 400, 450, 520});
    EXPECT_EQ(timing_lap_time(b, 1), 0.0f) << "a lap line without its time";
    EXPECT_EQ(timing_lap_time(b, 2), 0.0f);

    // Gate 2 does not split: segments count the splitting entries before an index.
    static const int segments[][2] = {{-1, 0}, {0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 3},
                                      {5, 4},  {6, 4}, {7, 5}, {8, 6}, {41, 31}};
    for (const auto &s : segments)
        EXPECT_EQ(timing_segment_index(s[0]), s[1]) << s[0];
}

TEST(Timing, GateTimesFromTheServerStayWithinTheRace)
{
    GateCourse course;
    Bike *b = course.rider(0);
    int last = first_lap_gates + TIMING_LAPS_MAX * normal_lap_gates - 1;
    struct Case {
        int k;
        int stored;
    };
    static const Case cases[] = {{-1, 0}, {-100000, 0}, {INT_MIN, 0}, {INT_MAX, 0},
                                 {last + 1, 0}, {0, 1}, {9, 1}, {last, 1}};
    for (const Case &c : cases) {
        int count = b->gate_ticks.count;
        EXPECT_EQ(timing_set_gate_tick(b, c.k, 777), c.stored) << c.k;
        if (c.stored) {
            EXPECT_EQ(timing_gate_tick(b, c.k), 777) << c.k;
        } else {
            EXPECT_EQ(b->gate_ticks.count, count) << c.k;
        }
    }
    EXPECT_EQ(timing_gate_tick(b, 5), -1) << "grown over, never crossed";
    EXPECT_EQ(b->gates_passed, 0) << "the server's times leave the progress alone";

    timing_truncate(b, 3);
    EXPECT_EQ(b->gate_ticks.count, 3);
    gates_free();
    EXPECT_EQ(timing_set_gate_tick(b, 0, 5), 0) << "a track without gates stores nothing";
    EXPECT_EQ(timing_laps_completed(b), 0);
}

TEST(Timing, RiderTimedByTheServerFinishesOnItsLapLineAfterTheLeader)
{
    GateCourse course;
    race_finish_lap = 2; // finishing gate: index 7
    Bike *leader = course.rider(0, SLOT_REMOTE), *other = course.rider(1, SLOT_REMOTE);
    GateCourse::times(leader, {10, 20, 30, 40, 50, 60, 70, 1000});
    standings_count = 1;
    standings[0] = {0, 8, 1000};
    EXPECT_EQ(timing_is_finished(leader), 1);

    struct Case {
        int lap_line_tick, gates, finished;
    };
    static const Case cases[] = {
        {990, 8, 0},  // took the line before the leader's finish: the lap before
        {1000, 8, 1}, // the same tick
        {1200, 5, 0}, // laps behind: its last line is index 3
    };
    for (const Case &c : cases) {
        other->finished = 0;
        GateCourse::times(other, {11, 21, 31, 41, 51, 61, 71, c.lap_line_tick});
        other->gates_passed = c.gates;
        EXPECT_EQ(timing_is_finished(other), c.finished) << c.lap_line_tick;
        EXPECT_EQ(other->finished, c.finished);
    }
}

} // namespace
