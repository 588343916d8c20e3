// Points series: ".series" files loaded or refused, the places an event records from the
// standings, the standings file, and the overall positions of a round with its tie rules.
#include "race/series.h"
#include "services/files/file_layer.h"
#include "services/files/file_test.h"
#include "tests/race/gate_course.h"
#include "tests/support/test_files.h"
#include "tools/sample_series.h"
#include "world/track_loader.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// 40 values: the given ones, then zeros.
std::string forty(std::vector<int> values)
{
    std::string text;
    // Values past the fortieth would be dropped, so a row holds exactly 40 numbers whatever is
    // passed in.
    for (int i = 0; i < 40; i++)
        text += std::to_string(i < (int)values.size() ? values[i] : 0) + " ";
    return text + "\n";
}

// A series of robots 42 and 56 on "course": scores 10, 5, 0 by place; the events given as
// round ends or not.
std::string two_robot_series(std::vector<bool> ends_round)
{
    // The quoted name holds a space and so needs its quotes. After it come the robot count with
    // the skill, the robots' numbers and the number of events, which must match the events
    // appended below.
    std::string text = "\"Test Cup\"\n2 Expert\n42 56\n" + std::to_string(ends_round.size()) + "\n";
    int n = 0;
    // Each event is a heading line and two rows of 40: the scores by place, then the round points.
    // A round row of zeros is what marks an event that does not end its round.
    for (bool ends : ends_round)
        text += "\"Moto " + std::to_string(++n) + "\" course 0 2\n" + forty({10, 5, 0}) +
                forty(ends ? std::vector<int>{20, 16, 12} : std::vector<int>{});
    return text;
}

// The gate course with a series file in its data folder; the series globals are reset at the end.
struct SeriesWorld {
    // Declared first, so the scratch folders exist before the constructor body runs and are still
    // there while the destructor body unloads the series.
    GateCourse course; // points the file layer at its scratch folders
    const char *ids[2] = {"course", nullptr};

    SeriesWorld()
    {
        // The globals point into this object, with one array serving as both ids and names, so the
        // destructor has to clear them.
        track_ids = track_names = ids;
        track_count = 1;
        // The list is dropped here without being freed: a world expects the one before it to have
        // unloaded its own.
        series_list = nullptr;
        series_count = 0;
        series_active = series_active_event = -1;
    }
    ~SeriesWorld()
    {
        unload();
        series_active = series_active_event = -1;
        track_ids = track_names = nullptr;
        track_count = 0;
    }
    void unload()
    {
        // The contents of each series go first, then the array that holds them. Pointer and count
        // are cleared so that a second call does nothing, as when a test unloads by hand and the
        // destructor follows.
        for (int i = 0; i < series_count; i++)
            series_free(&series_list[i]);
        free(series_list);
        series_list = nullptr;
        series_count = 0;
    }
    std::string data() const { return course.world.folder + "/data/"; }
    std::string home() const { return course.world.folder + "/home/Ruttmark/"; }
    // Files written to the data folder (and standings to the home folder), then loaded.
    void load(const std::string &series, const std::string &standings = "")
    {
        // The order matters: the files are in place before the file layer is reset, and the old
        // list is freed before the new one is read.
        write_text_file(data() + "cup.series", series);
        if (!standings.empty()) {
            std::filesystem::create_directories(home());
            write_text_file(home() + "cup.series_standings", standings);
        }
        file_layer_reset();
        unload();
        series_load_all();
    }
    Bike *rider(int slot, int kind, const char *number)
    {
        // The number is kept as text, since the tests match a robot to its place in the series by
        // it. One too long for the field is cut short.
        Bike *b = course.rider(slot, kind);
        snprintf(b->number, sizeof b->number, "%s", number);
        return b;
    }
    std::string standings_file() const { return read_text_file(home() + "cup.series_standings"); }
};

// The last gate ticks are 400 for robot 56, 410 for the player and 420 for robot 42. A standings
// line lists the series' robots in file order and then the player, so it reads 3 1 2; in memory
// the same places count from 0 as 2, 0, 1.
TEST(Series, FinalResultsWriteEveryRidersPlace)
{
    SeriesWorld w;
    w.load(two_robot_series({true, true}));
    ASSERT_EQ(series_count, 1);
    // The player rides number 42 too: only the robot of that number takes robot 42's place.
    Bike *player = w.rider(0, SLOT_PLAYER, "42");
    Bike *r42 = w.rider(1, SLOT_AUTOPILOT, "42");
    Bike *r56 = w.rider(2, SLOT_AUTOPILOT, "56");
    GateCourse::times(r56, {100, 200, 300, 400});
    GateCourse::times(player, {110, 210, 310, 410});
    GateCourse::times(r42, {120, 220, 320, 420});
    player->finished = r42->finished = r56->finished = 1;
    // Set before the update, because standings_update itself records the event once every rider
    // has finished and the results turn final.
    series_active = series_active_event = 0;
    standings_update();
    ASSERT_EQ(results_final, 1);
    EXPECT_EQ(w.standings_file(), "3 1 2 \n");
    EXPECT_EQ(series_list[0].completed, 1);
    EXPECT_EQ(series_active, -1);
    EXPECT_EQ(series_active_event, -1);

    series_record_result(); // the next race start: nothing more to record
    EXPECT_EQ(series_list[0].completed, 1);

    // The next run reads the places back.
    w.unload();
    series_load_all();
    ASSERT_EQ(series_count, 1);
    EXPECT_EQ(series_list[0].completed, 1);
    const int *places = series_list[0].events[0].finish_positions;
    EXPECT_EQ(places[0], 2);
    EXPECT_EQ(places[1], 0);
    EXPECT_EQ(places[2], 1);
}

// At the last gate robot 42 has tick 720, the player 800 and robot 56 960. A clean finish gives
// the player second place. Otherwise the player is put last and robot 56 moves up to second, even
// in the cut case, where the player's last tick of 700 beats robot 42's.
TEST(Series, WithoutFinalResultsThePlayerCountsOnlyFinishedAndClean)
{
    struct Case {
        const char *what;
        bool finished;
        std::vector<int> player_times; // -1 missed
        const char *line;
    } cases[] = {
        {"restarted before finishing", false, {100, 200, 300, 400, 500, 600, 700, 800},
         "1 2 3 \n"},
        {"finished clean", true, {100, 200, 300, 400, 500, 600, 700, 800}, "1 3 2 \n"},
        {"finished with a cut", true, {100, 200, 300, 400, 500, -1, 600, 700}, "1 2 3 \n"},
    };
    for (const Case &c : cases) {
        SeriesWorld w;
        w.load(two_robot_series({true}));
        ASSERT_EQ(series_count, 1) << c.what;
        // Robot 42 leads and has not finished, which keeps the results unofficial.
        Bike *r42 = w.rider(0, SLOT_AUTOPILOT, "42");
        Bike *player = w.rider(1, SLOT_PLAYER, "7");
        Bike *r56 = w.rider(2, SLOT_AUTOPILOT, "56");
        for (int k = 0; k < 8; k++) {
            timing_set_gate_tick(r42, k, 90 * (k + 1));
            timing_set_gate_tick(r56, k, 120 * (k + 1));
            timing_set_gate_tick(player, k, c.player_times[k]);
        }
        // No race runs here, so the gate counts and finish flags are set by hand to agree with the
        // ticks above.
        r42->gates_passed = r56->gates_passed = player->gates_passed = 8;
        player->finished = c.finished;
        r56->finished = 1;
        standings_update();
        ASSERT_EQ(results_final, 0) << c.what;
        // Made active only after the update, so the line in the file comes from the explicit call
        // below.
        series_active = series_active_event = 0;
        series_record_result(); // as a restart does
        EXPECT_EQ(w.standings_file(), c.line) << c.what;
        EXPECT_EQ(series_list[0].completed, 1) << c.what;
    }
}

TEST(Series, ARecordForAnotherEventOnlyEndsTheActiveSeries)
{
    SeriesWorld w;
    w.load(two_robot_series({true, true}), "1 2 3 \n");
    ASSERT_EQ(series_list[0].completed, 1);
    // One standings line was loaded, so event 0 is done and event 1 would be the next to record.
    // The call must add no second line for event 0, yet still end the active series.
    series_active = 0;
    series_active_event = 0; // already recorded
    series_record_result();
    EXPECT_EQ(series_list[0].completed, 1);
    EXPECT_EQ(series_active, -1);
    EXPECT_EQ(w.standings_file(), "1 2 3 \n");
}

// In the tied case robot 42 earns 10 + 0, robot 56 0 + 10 and the player 5 + 5. All have 10, so
// the second moto's places, 3 1 2, decide the round. Places count from 1 in the file and from 0 in
// the expected lists, where 2 stands both for third and for not classified.
TEST(Series, RoundPositionsGoByTotalThenPlaceInTheEventThenRider)
{
    // Scores 10, 5, 0; not classified earns the third place's 0. Riders: 42, 56, the player.
    struct Case {
        const char *what;
        std::vector<bool> ends_round;
        const char *standings;
        std::vector<int> last_places, round;
    } cases[] = {
        {"totals decide", {true}, "2 1 3 \n", {1, 0, 2}, {1, 0, 2}},
        {"tied totals: the better place in the round's last moto", {false, true},
         "1 3 2 \n3 1 2 \n", {2, 0, 1}, {2, 0, 1}},
        {"tied totals and places: the lower rider", {true}, "3 3 1 \n", {2, 2, 0}, {1, 2, 0}},
        {"places outside 1..3 are not classified", {true}, "0 99 1 \n", {2, 2, 0}, {1, 2, 0}},
        {"a short line ends the standings", {true, true}, "2 1 3 \n1 2\n", {1, 0, 2}, {1, 0, 2}},
    };
    for (const Case &c : cases) {
        SeriesWorld w;
        w.load(two_robot_series(c.ends_round), c.standings);
        ASSERT_EQ(series_count, 1) << c.what;
        const Series &s = series_list[0];
        ASSERT_GE(s.completed, 1) << c.what;
        // The last completed event is the one looked at. With the short second line that is still
        // the first event, whose places the case expects. The check above keeps the index from
        // going below 0.
        const SeriesEvent &e = s.events[s.completed - 1];
        for (int r = 0; r < 3; r++) {
            EXPECT_EQ(e.finish_positions[r], c.last_places[r]) << c.what << " rider " << r;
            EXPECT_EQ(e.round_positions[r], c.round[r]) << c.what << " rider " << r;
        }
    }
}

TEST(Series, MalformedFilesAreLeftOut)
{
    // One event's two full rows. The case with scores cut short has only the first of them.
    const std::string scores = forty({10, 5}) + forty({20, 16});
    // A refused file leaves no series at all, not a shortened one. Forty robots are too many
    // although all forty numbers are given: with the player they make 41 riders, one more than a
    // row of scores can serve.
    struct Case {
        const char *what;
        std::string text;
        int kept;
    } cases[] = {
        {"well formed, one-word names", "Cup\n1 Novice\n42\n1\nMoto course 0 2\n" + scores, 1},
        {"a negative robot count", "Cup\n-1 Novice\n1\nMoto course 0 2\n" + scores, 0},
        {"too many robots", "Cup\n40 Novice\n" + forty({}) + "1\nMoto course 0 2\n" + scores, 0},
        {"an absurd event count", "Cup\n1 Novice\n42\n2000000000\nMoto course 0 2\n" + scores, 0},
        {"a negative event count", "Cup\n1 Novice\n42\n-3\n", 0},
        {"a track outside the list", "Cup\n1 Novice\n42\n1\nMoto elsewhere 0 2\n" + scores, 0},
        {"scores cut short", "Cup\n1 Novice\n42\n1\nMoto course 0 2\n" + forty({10}), 0},
        {"an unended quote", "\"Cup\n1 Novice\n42\n1\nMoto course 0 2\n" + scores, 0},
        {"fewer robot numbers than the count", "Cup\n3 Novice\n42 56\n", 0},
    };
    for (const Case &c : cases) {
        SeriesWorld w;
        w.load(c.text);
        EXPECT_EQ(series_count, c.kept) << c.what;
    }
}

TEST(Series, TheSampleSeriesLoadsOnTheSampleTrack)
{
    SeriesWorld w;
    const char *ids[2] = {"rabbithill", nullptr};
    // Replaces the world's own list, as the sample series runs on another track. The destructor of
    // w clears the pointers to this local array.
    track_ids = track_names = ids;
    ASSERT_TRUE(sample_write_series(w.data().c_str()));
    // The sample is written straight to the data folder and not through load, so the reset and the
    // loading are done here. Nothing is loaded yet that would need freeing.
    file_layer_reset();
    series_load_all();
    ASSERT_EQ(series_count, 1);
    const Series &s = series_list[0];
    EXPECT_STREQ(s.name, SAMPLE_SERIES_NAME);
    EXPECT_EQ(s.skill, 1) << "Amateur";
    EXPECT_EQ(s.robot_count, 5);
    ASSERT_EQ(s.event_count, 4);
    EXPECT_STREQ(s.events[1].name, "Hill Moto 1");
    EXPECT_EQ(s.events[1].round_points[0], 0) << "the round of two motos ends at the second";
    EXPECT_NE(s.events[2].round_points[0], 0);
    EXPECT_EQ(s.events[0].moto_scores[0], 25);
    // No standings were written to the home folder, so the series starts at its first event.
    EXPECT_EQ(s.completed, 0);
}

} // namespace
