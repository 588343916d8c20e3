// Whole races on the sample track, headless: riders carried along the course take the gates,
// count their laps and finish by the race's rule; the standings order them, a cut through an
// infield is penalised, and "results.txt" tells it all.
#include "bike/bike_controls.h"
#include "race/standings.h"
#include "race/timing.h"
#include "tests/race/race_harness.h"
#include "tests/support/test_files.h"
#include "world/timing_gates.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <sstream>

namespace {

// The value both lap limits hold until the race clock has settled them; a change away from it
// marks the tick of the decision.
const int UNDECIDED = 1000000;
// In physics ticks, 128 to the second: 60 x 128 = 7680.
const int ONE_MINUTE = 7680;

// The path must close on itself and pass every timing gate, since the other tests carry their
// riders along it and rely on gates being taken.
TEST(RaceHarness, TheCentreLineClosesThroughEveryGate)
{
    RaceHarness race;
    ASSERT_EQ(race.start({{19, GATE_HUMAN}}, 0, 1), 1);
    const std::vector<CoursePoint> &c = race.centre;
    // The last point stops one step short of the first, so a new lap neither repeats a point (gap
    // 0) nor jumps.
    EXPECT_NEAR(hypotf(c.back().x - c.front().x, c.back().z - c.front().z), 1.0f, 0.1f);
    for (int g = 0; g < timing_gate_count; g++) {
        // Starts far above any real distance, so the first point replaces it. Distances are taken
        // in plan, x and z, leaving height out.
        float nearest = 1e9f;
        for (const CoursePoint &p : c)
            nearest = fminf(nearest, hypotf(p.x - timing_gates[g].centre[0],
                                            p.z - timing_gates[g].centre[2]));
        EXPECT_LT(nearest, 1.0f) << "gate " << g;
    }
}

// A timed race fixes its laps while it is being ridden, so the checks sit in the callback that
// run() also uses as its stop condition, and compare the state from one call to the next.
TEST(RaceHarness, OneMinutePlusOneLapEndsOnTheLapAfterTheClock)
{
    RaceHarness race;
    ASSERT_EQ(race.start({{19, GATE_HUMAN}}, ONE_MINUTE, 1), 1);
    Bike *bike = rider_bikes[19];
    ScriptedRider rider;
    rider.slot = 19;
    rider.path = race.race_path(19, 4, 0, false);
    // push_back stores a copy, so slot and path have to be filled in before it.
    race.riders.push_back(rider);
    EXPECT_EQ(race_halfway_lap, UNDECIDED);
    EXPECT_EQ(race_finish_lap, UNDECIDED);

    int laps = 0, halfway_seen = 0, finish_seen = 0;
    int ticks = race.run(
        [&] {
            int now = timing_laps_completed(bike);
            // laps still holds the count from the call before, so a difference means that a lap
            // line has just been crossed.
            if (now != laps) {
                EXPECT_EQ(now, laps + 1) << "one lap line at a time";
                EXPECT_EQ(timing_gate_tick(bike, timing_lap_line(laps)), current_tick - 1);
                // Each lap around the course at 100 ft/s takes about 40 s.
                if (laps > 0) {
                    EXPECT_NEAR(timing_lap_time(bike, now), 40.6f, 1.0f) << now;
                }
                // Updated before the halfway and finish checks below, which need the count as of
                // this tick.
                laps = now;
            }
            if (!halfway_seen && race_halfway_lap != UNDECIDED) {
                halfway_seen = 1;
                EXPECT_GE(current_tick, ONE_MINUTE / 2);
                // The halfway lap is the one being ridden when half the time, 3840 ticks, is up:
                // laps done plus one.
                EXPECT_EQ(race_halfway_lap, laps + 1);
            }
            if (!finish_seen && race_finish_lap != UNDECIDED) {
                finish_seen = 1;
                EXPECT_GE(current_tick, ONE_MINUTE);
                // With one lap done when the minute runs out, this gives 1 + 2 = 3.
                EXPECT_EQ(race_finish_lap, laps + 2) << "the lap under way, then one more";
            }
            // Running out of time does not end the ride; the bike counts as finished only once it
            // completes the finish lap.
            if (finish_seen && laps < race_finish_lap) {
                EXPECT_FALSE(bike->finished);
            }
            return bike->finished != 0;
        },
        40000);
    // A run that hits its limit returns that limit, so anything less proves the condition was met.
    ASSERT_LT(ticks, 40000) << "the rider never finished";
    // Without this, a limit that was never decided would skip its checks in the callback
    // unnoticed.
    EXPECT_TRUE(halfway_seen && finish_seen);
    EXPECT_EQ(laps, race_finish_lap);
    EXPECT_EQ(race_finish_lap, 3); // 60 s ends in lap 2 at this speed
    // A missed gate still counts in gates_passed but has tick -1, so each index is looked at.
    for (int k = 0; k < bike->gates_passed; k++)
        EXPECT_GE(timing_gate_tick(bike, k), 0) << "a clean ride takes every gate: " << k;
    EXPECT_EQ(results_final, 1);
    EXPECT_EQ(final_standings[0].slot, 19);
    EXPECT_EQ(final_standings[0].tick, standings[0].tick) << "no cut, no penalty";
    EXPECT_FALSE(read_text_file(race.results_path()).empty());
}

TEST(RaceHarness, TwoRidersAreOrderedAndTheOneWhoCutAnInfieldIsPenalised)
{
    RaceHarness race;
    ASSERT_EQ(race.start({{19, GATE_HUMAN}, {20, GATE_ROBOT}}, 0, 2), 1);
    ScriptedRider clean, cutter;
    clean.slot = 19;
    clean.path = race.race_path(19, 3, 0, false);
    cutter.slot = 20;
    cutter.path = race.race_path(20, 3, 4, true);
    race.riders = {clean, cutter};
    Bike *a = rider_bikes[19], *b = rider_bikes[20];

    // Through the first hairpin's infield the cutter goes ahead.
    race.run([&] { return b->gates_passed >= 3; }, 20000);
    // The run also returns when it reaches its limit, so the condition is checked again before the
    // gate ticks are read.
    ASSERT_GE(b->gates_passed, 3);
    // The three gates passed include the missed one: index 1 holds -1 while index 2 has a real
    // tick.
    EXPECT_EQ(timing_gate_tick(b, 1), -1) << "the hairpin's gate was missed";
    EXPECT_GE(timing_gate_tick(b, 2), 0);
    EXPECT_EQ(standings_count, 2);
    EXPECT_EQ(standings[0].slot, 20);
    EXPECT_EQ(standings[1].slot, 19);

    // The results become final only after both riders are home, so the penalty is looked at from
    // here on.
    int ticks = race.run([&] { return results_final == 1; }, 30000);
    ASSERT_LT(ticks, 30000) << "the race never ended";
    EXPECT_TRUE(a->finished && b->finished);
    EXPECT_EQ(timing_laps_completed(a), 2);
    EXPECT_EQ(timing_laps_completed(b), 2);
    EXPECT_EQ(standings[0].slot, 20) << "first over the line";

    // The cut saved the hairpin's arc less its chord, 137 ft or 1.37 s at 100 ft/s: the cutter
    // loses that and the second of grace, and with it the race.
    ASSERT_EQ(final_standings_count, 2);
    EXPECT_EQ(final_standings[0].slot, 19);
    EXPECT_EQ(final_standings[1].slot, 20);
    // Both entries belong to slot 20, first on the track and second in the results, so their
    // difference is the penalty alone: 1.37 + 1 = 2.37 s, inside the tolerance around 2.4.
    int penalty = final_standings[1].tick - standings[0].tick;
    EXPECT_NEAR(penalty * PHYSICS_TICK, 2.4, 0.15);
    EXPECT_EQ(final_standings[0].tick, standings[1].tick);
    EXPECT_EQ(final_standings[1].gates_passed, b->gates_passed) << "less than a lap: time only";

    // The results: the race line, the column heads, one row per rider in the final order, then
    // each rider's gate times lap by lap.
    std::string text = read_text_file(race.results_path());
    std::vector<std::string> lines;
    size_t at = 0;
    // Each pass cuts one line and moves past its two end characters. What remains after the last
    // one starts at at, so at equals the text's size only if nothing follows the final CR LF.
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    EXPECT_EQ(at, text.size()) << "every line ends in CR LF";
    ASSERT_GE(lines.size(), 4u);
    const std::string race_line = "Time=0.00|Laps=2|Track=rabbithill|Date=";
    EXPECT_EQ(lines[0].substr(0, race_line.size()), race_line);
    // The clamp keeps substr from throwing when the line is shorter than expected; the date is
    // then empty and the check below fails with the line printed.
    std::string date = lines[0].substr(std::min(race_line.size(), lines[0].size()));
    EXPECT_TRUE(!date.empty() && date.find_first_not_of("0123456789") == std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[1], " No. |         Bike | Laps | Total Time | BLap |  Best Time");
    for (int i = 0; i < 2; i++) {
        const StandingsEntry &e = final_standings[i];
        const Bike *bike = rider_bikes[e.slot];
        char row[160];
        // Total time runs from the gate drop, not from tick 0, and the cast drops fractions of a
        // millisecond. 81234 ms prints as 1:21.234.
        long ms = (long)((e.tick - race_start_tick) * PHYSICS_TICK * 1000);
        // Laps are numbered from 1 here, and lap 2 is expected to be the best for both riders.
        long best = (long)(timing_lap_time(bike, 2) * 1000);
        snprintf(row, sizeof row, "%4s | %12s | %4d | %3ld:%02ld.%03ld | %4d | %3ld:%02ld.%03ld",
                 bike_number(bike), bike_name(bike), 2, ms / 60000, ms / 1000 % 60, ms % 1000, 2,
                 best / 60000, best / 1000 % 60, best % 1000);
        EXPECT_EQ(lines[2 + i], row);
    }
    // Per rider: a blank line, the gates passed, then the times of each lap on a line of its own.
    size_t line = 4;
    for (int i = 0; i < 2; i++) {
        const Bike *bike = rider_bikes[final_standings[i].slot];
        ASSERT_LT(line + 1, lines.size());
        EXPECT_EQ(lines[line], "");
        EXPECT_EQ(lines[line + 1], std::to_string(bike->gates_passed));
        line += 2;
        int k = 0;
        // k runs on across the lines and ends the loop, so the number of lap lines follows from
        // the gates passed.
        for (int lap = 0; k < bike->gates_passed; lap++) {
            ASSERT_LT(line, lines.size());
            // Reading by fields drops the padding, so column width is checked separately at the
            // end.
            std::istringstream fields(lines[line++]);
            std::string field;
            for (; fields >> field; k++) {
                int t = timing_gate_tick(bike, k);
                char want[32];
                if (t < 0)
                    snprintf(want, sizeof want, "%d", -1);
                else
                    snprintf(want, sizeof want, "%.3f", (t - race_start_tick) * PHYSICS_TICK);
                EXPECT_EQ(field, want) << "gate " << k;
            }
            // k is now one past the last gate read, which must be the gate that closes this lap.
            EXPECT_EQ(k, timing_lap_line(lap) + 1) << "a line ends at each lap line";
        }
    }
    // Nothing may follow the last rider's gate times.
    EXPECT_EQ(line, lines.size());
    EXPECT_NE(text.find("      -1 "), std::string::npos) << "the missed gate, eight wide";
}

} // namespace
