// Lines learnt in whole races on the sample track: a ridden race teaches its clean runs,
// "--nolearn" keeps them out of the line file, a replayed demo teaches the same runs, and
// replaying it again adds nothing; each race start saves the lines and reads them back.
#include "race/lines.h"
#include "race/timing.h"
#include "services/files/file_layer.h"
#include "services/util/render_params.h"
#include "tests/race/race_harness.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

int table_lines(void)
{
    int n = 0;
    for (int i = 0; i < line_table_segments * LINES_PER_SEGMENT; i++)
        n += line_table[i].count > 0;
    return n;
}

std::string saved_lines_path(void)
{
    const char *home = file_search_folder(0);
    return std::string(home ? home : "") + "rabbithill/lines_novice";
}

// Race start with the gates given (the rest empty), skill 0, three laps.
int start(int play_demo, int record_demo, int slot0)
{
    int gates[MAX_RIDERS];
    for (int &g : gates)
        g = GATE_EMPTY;
    gates[0] = slot0;
    return race_start(gates, play_demo, record_demo, 0, 3, 0);
}

// Until slot 0 has crossed the splitting gate at index 4, which offers its run of segment 1.
void ride_two_segments(RaceHarness &race)
{
    int ticks = race.run([] { return rider_bikes[0]->gates_passed > 4; }, 12000);
    ASSERT_LT(ticks, 12000) << "slot 0 never got there";
}

TEST(LinesRace, AReplayedDemoTeachesItsRunsOnceAndNolearnSavesNothing)
{
    RaceHarness race;
    struct KeepLearn {
        int was = learn_lines;
        ~KeepLearn() { learn_lines = was; }
    } keep;
    learn_lines = 0;
    ASSERT_NE(start(0, 1, GATE_HUMAN), 0);
    ScriptedRider rider;
    rider.slot = 0;
    rider.path = race.race_path(0, 1, 0, false);
    race.riders.push_back(rider);
    ride_two_segments(race);
    // A bike carried rigidly over the tabletop of segment 1 touches it: only segment 0 is kept.
    EXPECT_EQ(table_lines(), 1);
    EXPECT_GT(line_table[0].count, 0);

    // The replay's start saves nothing under --nolearn, so its table starts empty.
    race.riders.clear();
    ASSERT_NE(start(1, 0, GATE_EMPTY), 0);
    ASSERT_EQ(rider_kinds[0], SLOT_REMOTE);
    EXPECT_FALSE(std::filesystem::exists(saved_lines_path()));
    EXPECT_EQ(table_lines(), 0);
    learn_lines = 1;
    ride_two_segments(race);
    // The replayed rider is not simulated, so nothing spoils its run of segment 1.
    EXPECT_EQ(table_lines(), 2) << "the replayed rider teaches";

    // The next start saves them and reads them back; the same replay again is a duplicate.
    ASSERT_NE(start(1, 0, GATE_EMPTY), 0);
    EXPECT_EQ(table_lines(), 2);
    std::string saved = read_text_file(saved_lines_path());
    EXPECT_EQ(saved.compare(0, 8, "ct03 12\n"), 0) << saved.substr(0, 40);
    ride_two_segments(race);
    EXPECT_EQ(table_lines(), 2);
    ASSERT_NE(start(1, 0, GATE_EMPTY), 0);
    EXPECT_EQ(read_text_file(saved_lines_path()), saved);
}

} // namespace
