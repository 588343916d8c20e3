// Standings over gate times given directly: the order, the finish lap of a timed race, cutting
// penalties, and who the final results wait for online.
#include "net/net_client.h"
#include "tests/race/gate_course.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

TEST(Standings, MoreGatesThenTheEarlierTickThenTheLowerSlot)
{
    std::vector<StandingsEntry> entries = {
        {5, 7, 300}, {2, 9, 900}, {8, 7, 250}, {1, 7, 300}, {0, 0, 0}, {3, 9, 950},
    };
    std::sort(entries.begin(), entries.end(),
              [](const StandingsEntry &a, const StandingsEntry &b) {
                  return standings_compare(&a, &b) < 0;
              });
    static const int slots[] = {2, 3, 8, 1, 5, 0};
    for (size_t i = 0; i < entries.size(); i++)
        EXPECT_EQ(entries[i].slot, slots[i]) << i;
    EXPECT_EQ(standings_compare(&entries[0], &entries[0]), 0);

    GateCourse course;
    Bike *a = course.rider(4), *b = course.rider(9);
    GateCourse::times(a, {10, 20});
    GateCourse::times(b, {10, 20, 30});
    standings_update();
    ASSERT_EQ(standings_count, 2);
    EXPECT_EQ(standings[0].slot, 9);
    EXPECT_EQ(standings[0].gates_passed, 3);
    EXPECT_EQ(standings[0].tick, 30);
    EXPECT_EQ(standings[1].slot, 4);
}

// Ticks for gates_passed gates, one every step ticks from step.
std::vector<int> steady(int gates, int step)
{
    std::vector<int> t;
    for (int k = 0; k < gates; k++)
        t.push_back(step * (k + 1));
    return t;
}

void set_times(Bike *b, const std::vector<int> &ticks)
{
    for (size_t k = 0; k < ticks.size(); k++)
        timing_set_gate_tick(b, (int)k, ticks[k]);
    b->gates_passed = (int)ticks.size();
}

TEST(Standings, TimedRaceFinishesOneLapAfterTheLapUnderWayWhenTheClockRunsOut)
{
    GateCourse course;
    race_duration_ticks = 76800; // 10 minutes
    race_laps = 1;
    race_halfway_lap = race_finish_lap = 1000000;
    Bike *leader = course.rider(0), *other = course.rider(1);
    set_times(leader, steady(20, 3000)); // lap 6 under way: 5 completed
    set_times(other, steady(12, 3100));

    current_tick = 38399;
    standings_update();
    EXPECT_EQ(race_halfway_lap, 1000000);
    current_tick = 38400;
    standings_update();
    EXPECT_EQ(race_halfway_lap, 6);
    EXPECT_EQ(race_finish_lap, 1000000);

    current_tick = 76800;
    standings_update();
    EXPECT_EQ(race_finish_lap, 7);
    standings_update();
    EXPECT_EQ(race_finish_lap, 7) << "nobody began lap 7 in time";

    // Times arriving late show that the other rider began lap 7 before the time ran out.
    std::vector<int> late = steady(24, 3100);
    late[23] = 76000;
    set_times(other, late);
    standings_update();
    EXPECT_EQ(race_finish_lap, 8);
    standings_update();
    EXPECT_EQ(race_finish_lap, 8) << "one lap at a time, and lap 8 was not begun in time";
    EXPECT_EQ(results_final, 0);
}

struct PenaltyCase {
    const char *what;
    int reference_step;     // ticks per gate of the clean rider
    std::vector<int> cutter; // its gate times, -1 missed
    int penalty;
    int final_gates;
};

TEST(Standings, CuttingPenaltiesAddTimeOrTakeWholeLaps)
{
    static const PenaltyCase cases[] = {
        // The clean rider takes 200 ticks from index 4 to 6, so 328 are allowed.
        {"slower than the typical time and a second", 100,
         {100, 200, 300, 400, 500, -1, 1000, 1100}, 0, 8},
        {"shorter than the best lap: time", 100, {100, 200, 300, 400, 500, -1, 600, 700}, 228, 8},
        {"a lap's worth: the lap goes, the rest is time", 100,
         {100, 200, 300, 400, 500, -1, 550, 650}, 28, 4},
        // Allowed 2128 against a best lap of 250: one lap off, then the first lap stays.
        {"never below the first lap", 1000, {100, 200, 300, 400, 500, -1, 550, 650}, 1828, 4},
        // Times from a server may lack the best lap's line: no length, so no lap is taken.
        {"a best lap without its times takes no lap", 100,
         {100, 200, 300, 400, 500, -1, 550, -1}, 278, 8},
    };
    for (const PenaltyCase &c : cases) {
        GateCourse course;
        Bike *clean = course.rider(0), *cutter = course.rider(1);
        set_times(clean, steady(8, c.reference_step));
        set_times(cutter, c.cutter);
        clean->finished = cutter->finished = 1;
        standings_update();
        ASSERT_EQ(results_final, 1) << c.what;
        ASSERT_EQ(final_standings_count, 2) << c.what;
        const StandingsEntry *e =
            final_standings[0].slot == 1 ? &final_standings[0] : &final_standings[1];
        EXPECT_EQ(e->tick - c.cutter.back(), c.penalty) << c.what;
        EXPECT_EQ(e->gates_passed, c.final_gates) << c.what;
        EXPECT_EQ(cutter->gates_passed, 8) << c.what << ": the bike keeps its gates";
    }
}

TEST(Standings, TypicalSpanIsTheMeanOverRidersOfEachRidersMeanOverLaps)
{
    GateCourse course;
    Bike *a = course.rider(0), *b = course.rider(1);
    set_times(a, {10, 20, 30, 40, 50, 70, 90, 110, 130, 170, 210});
    set_times(b, {10, 20, 30, 40, 50, -1, 100, 140});
    standings_update();
    // a over 4..6 in its two laps: 40 and 80; b's only lap misses index 5.
    EXPECT_EQ(standings_typical_span(4, 6), 60);
    EXPECT_EQ(standings_typical_span(8, 10), 60) << "the same span one lap on";
    EXPECT_EQ(standings_typical_span(-1, 1), 20) << "from the clock's start";
    EXPECT_EQ(standings_typical_span(0, 2), 20);
    EXPECT_EQ(standings_typical_span(6, 20), 7680) << "nobody rode it: a minute";
}

TEST(Standings, OnlineResultsWaitForLiveRidersOnly)
{
    struct Case {
        const char *what;
        int race_slot, player_finished, remote_age, results;
    };
    static const Case cases[] = {
        {"a remote rider still sending", 0, 1, 100, 0},
        {"a remote rider silent for a second", 0, 1, 128, 1},
        {"in warm-up the player is not waited for", MAX_RIDERS, 0, 0, 1},
    };
    for (const Case &c : cases) {
        GateCourse course;
        net_socket = 7;
        net_race_slot = c.race_slot;
        Bike *player = course.rider(0, SLOT_PLAYER), *remote = course.rider(1, SLOT_REMOTE);
        set_times(player, {10, 20});
        set_times(remote, {10, 20});
        player->finished = c.player_finished;
        remote->finished = c.race_slot == MAX_RIDERS;
        current_tick = 1000;
        net_last_tick[1] = current_tick - c.remote_age;
        standings_update();
        EXPECT_EQ(results_final, c.results) << c.what;
        net_socket = -1;
        net_race_slot = MAX_RIDERS;
    }
}

} // namespace
