// The HUD's figures without a window: time texts, race length, needle and shifter, positions,
// gaps, best laps and the blue bar, on riders whose gate ticks the tests write themselves.
#include "bike/bike.h"
#include "race/race_start.h"
#include "race/standings.h"
#include "services/util/sim_constants.h"
#include "shell/frame_loop.h"
#include "shell/hud.h"
#include "tests/shell/timed_riders.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

// Feeds hand-written figures to the HUD's text and number functions and checks the results against
// values worked out beforehand. The plain tests pass numbers straight in. Those on the rider
// fixture first add bikes as lists of gate ticks, then put their slots in standings order, because
// positions, gaps and the blue bar depend on that order as well as on the ticks. A list's index is
// the gate index, and -1 stands for a missing time.
const int TICKS_PER_SECOND = 128;

struct HudRiders : ::testing::Test {
    TimedRiders riders;
    void SetUp() override { timed_track(); }
    void TearDown() override { timed_track_clear(); }
    Bike *rider(int slot, const char *number, const std::vector<int32_t> &ticks)
    {
        return riders.add(slot, number, ticks);
    }
    void order(const std::vector<int> &slots) { riders.order(slots); }
    // Needed when one test sets up several scenes, since each scene fills the same slots again.
    void drop() { riders.clear(); }
};

// k is an index into the standings, not a slot: after order({1, 0}), blue_bar(1) asks for the
// rider in slot 0.
std::string blue_bar(int k)
{
    char text[1024];
    hud_blue_bar_text(k, text, sizeof text);
    return text;
}

// Sets the global race length and leaves it set, so each call must give both values.
std::string race_length(int duration_ticks, int laps)
{
    race_duration_ticks = duration_ticks;
    race_laps = laps;
    char text[64];
    hud_race_length_text(text, sizeof text);
    return text;
}

// Truncation keeps 59.9999 s at 0:59.999 instead of carrying into the next minute, and 605.0049 s
// gives 4 ms. The milliseconds are the whole fraction, not what remains after the tenths: 61.25 s
// gives 2 tenths and 250 ms. A negative time reads as zero.
TEST(HudFigures, TimesAreTruncatedToTenthsAndMilliseconds)
{
    struct Case {
        double seconds;
        int minutes, secs, tenths, millis;
    } cases[] = {
        {0.0, 0, 0, 0, 0},         {59.9999, 0, 59, 9, 999}, {61.25, 1, 1, 2, 250},
        {605.0049, 10, 5, 0, 4},   {-3.0, 0, 0, 0, 0},       {3599.9995, 59, 59, 9, 999},
    };
    for (const Case &c : cases) {
        HudTime t = hud_split_time(c.seconds);
        EXPECT_EQ(t.minutes, c.minutes) << c.seconds;
        EXPECT_EQ(t.seconds, c.secs) << c.seconds;
        EXPECT_EQ(t.tenths, c.tenths) << c.seconds;
        EXPECT_EQ(t.millis, c.millis) << c.seconds;
    }
}

// No duration means laps alone, and no laps means minutes alone. 150 s is 2.5 minutes and rounds
// up to 3, while 89 s is about 1.48 and rounds down to 1.
TEST(HudFigures, RaceLengthInItsThreeForms)
{
    EXPECT_EQ(race_length(0, 5), "5 laps");
    EXPECT_EQ(race_length(10 * 60 * TICKS_PER_SECOND, 2), "10 minutes + 2 laps");
    EXPECT_EQ(race_length(10 * 60 * TICKS_PER_SECOND, 0), "10 minutes");
    EXPECT_EQ(race_length(150 * TICKS_PER_SECOND, 1), "3 minutes + 1 laps") << "to the nearest minute";
    EXPECT_EQ(race_length(89 * TICKS_PER_SECOND, 0), "1 minutes");
}

// The dial is linear over 270 degrees with 8000 rpm straight up. Gears fill a grid of three
// columns row by row, so gear 5 is column 2, row 1; gear 9 lies past the ninth cell and falls back
// to the first.
TEST(HudFigures, NeedleAndShifterFollowEngineSpeedAndGear)
{
    EXPECT_FLOAT_EQ(hud_needle_degrees(0), -135.0f);
    EXPECT_FLOAT_EQ(hud_needle_degrees(8000), 0.0f);
    EXPECT_FLOAT_EQ(hud_needle_degrees(16000), 135.0f);
    struct Case {
        int gear, column, row;
    } cases[] = {{0, 0, 0}, {2, 2, 0}, {3, 0, 1}, {5, 2, 1}, {8, 2, 2}, {9, 0, 0}};
    for (const Case &c : cases) {
        // Starting at -1 makes an output that was never written fail the check.
        int column = -1, row = -1;
        hud_shifter_cell(c.gear, &column, &row);
        EXPECT_EQ(column, c.column) << c.gear;
        EXPECT_EQ(row, c.row) << c.gear;
    }
}

TEST_F(HudRiders, PositionIsTheStandingsIndexOrTheCount)
{
    rider(3, "7", {100, 200});
    rider(5, "8", {110});
    order({3, 5});
    EXPECT_EQ(hud_standings_position(3), 0);
    EXPECT_EQ(hud_standings_position(5), 1);
    EXPECT_EQ(hud_standings_position(9), 2) << "a slot outside the standings";
}

// The first lap line is gate index 2, so the third gate passed starts lap 1, and every three more
// start another.
TEST_F(HudRiders, AnEntrysLapStartsAtTheFirstLapLine)
{
    struct Case {
        int gates, lap;
    } cases[] = {{0, 0}, {2, 0}, {3, 1}, {5, 1}, {6, 2}, {9, 3}};
    for (const Case &c : cases) {
        StandingsEntry e = {0, c.gates, 0};
        EXPECT_EQ(hud_entry_lap(&e), c.lap) << c.gates;
    }
}

TEST_F(HudRiders, BestLapSkipsTheFirstLapAndMissingTimes)
{
    // Lap lines at 2, 5, 8, 11: lap 1 ends at 300, laps 2 and 3 take 400, lap 4 missed its
    // lap line and has no time.
    Bike *b = rider(0, "1", {100, 200, 300, 400, 500, 700, 800, 900, 1100, 1200, 1300, -1});
    EXPECT_EQ(hud_best_lap(b), 2) << "a tie goes to the earlier lap, a missing time never wins";

    Bike *one = rider(1, "2", {100, 200, 50, 400});
    EXPECT_EQ(hud_best_lap(one), 0) << "one completed lap, however quick, is no best lap";

    // The lap lines fall at 300, 700 and 1000, so lap 2 takes 400 ticks and lap 3 takes 300.
    Bike *faster = rider(2, "3", {100, 200, 300, 400, 500, 700, 800, 900, 1000});
    EXPECT_EQ(hud_best_lap(faster), 3) << "300 ticks beats 400";
}

TEST_F(HudRiders, GapsAtTheLastGateBothPassed)
{
    rider(0, "1", {100, 200, 300});
    order({0});
    EXPECT_FLOAT_EQ(hud_gap_seconds(standings, standings_count, 0), 0.0f) << "alone: +0.0";

    // At gate 2 the ticks are 300 and 364: 64 / 128 = 0.5 s, positive for the leader and negative
    // for the follower.
    rider(1, "2", {110, 230, 364});
    order({0, 1});
    EXPECT_FLOAT_EQ(hud_gap_seconds(standings, standings_count, 0), 0.5f) << "the leader's lead";
    EXPECT_FLOAT_EQ(hud_gap_seconds(standings, standings_count, 1), -0.5f);

    // The gap is to the rider directly ahead, not to the leader: 262 - 230 = 32 ticks, or 0.25 s.
    rider(2, "3", {120, 262});
    order({0, 1, 2});
    EXPECT_FLOAT_EQ(hud_gap_seconds(standings, standings_count, 2), -0.25f)
        << "one gate behind: compared at gate 1";

    // Gate 1 is the last one slot 4 passed, but slot 3 has -1 there. Taken as a tick, that would
    // give a false gap of 331 ticks, so the result is 0.
    rider(3, "4", {130, -1, 600});
    rider(4, "5", {140, 330});
    order({3, 4});
    EXPECT_FLOAT_EQ(hud_gap_seconds(standings, standings_count, 1), 0.0f)
        << "the common gate was missed by the rider ahead";
}

TEST_F(HudRiders, TheBlueBarNamesARiderAboutToLap)
{
    // The viewed rider passed gate 3 (the first of lap 2) at 1000; the one ahead passes the
    // same gate a lap later (index 6) 2 s and then 3 s after that.
    struct Case {
        int behind_ticks;
        bool shown;
    } cases[] = {{2 * TICKS_PER_SECOND, true}, {3 * TICKS_PER_SECOND, false},
                 {-1, false}};
    for (const Case &c : cases) {
        drop();
        rider(0, "12", {100, 200, 300, 1000});
        // The last case puts the lapping rider at 999, one tick before the viewed rider reached
        // the gate, so that rider is no longer coming up from behind.
        int32_t at = c.behind_ticks >= 0 ? 1000 + c.behind_ticks : 999;
        rider(1, "77", {90, 180, 270, 360, 450, 540, at});
        order({1, 0});
        EXPECT_EQ(blue_bar(1), c.shown ? " 77" : "") << c.behind_ticks;
        EXPECT_EQ(blue_bar(0), "") << "nobody is ahead of the leader";
    }
}

TEST_F(HudRiders, TheBlueBarLeavesOutRidersLongPastAndTheFirstLap)
{
    rider(0, "12", {100, 200, 300, 1000});
    rider(1, "77", {90, 180, 270, 360, 450, 540, 1000 + 20 * TICKS_PER_SECOND});
    order({1, 0});
    // Set after order() so that these ticks stand: 3048 - 1000 = 2048 ticks, or 16 s since the
    // shared gate.
    standings[1].tick = 1000 + 16 * TICKS_PER_SECOND; // the viewed rider's last gate, 16 s on
    standings[0].tick = 1000 + TICKS_PER_SECOND;
    EXPECT_EQ(blue_bar(1), "") << "the gate lies more than 15 s behind the viewed rider";

    // Two gates passed leaves the viewed rider short of the first lap line at index 2.
    drop();
    rider(0, "12", {100, 200});
    rider(1, "77", {90, 180, 270, 360});
    order({1, 0});
    EXPECT_EQ(blue_bar(1), "") << "still on the first lap's gates";
}

} // namespace

namespace {

TEST(HudOverlay, TheFrameTimeExtremesAreReadAndResetEveryTime)
{
    // Both values differ from those expected after the call, so the checks prove a reset.
    frame_time_min = 0.004;
    frame_time_max = 0.05;
    hud_draw_overlay(0); // no context: nothing drawn, the figures still taken
    EXPECT_DOUBLE_EQ(frame_time_min, 1.0);
    EXPECT_DOUBLE_EQ(frame_time_max, 0.0);
}

} // namespace
