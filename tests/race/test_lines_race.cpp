// Lines learnt in whole races on the sample track: a ridden race teaches its clean runs,
// "--nolearn" keeps them out of the line file, a replayed demo teaches the same runs, and
// replaying it again adds nothing; each race start saves the lines and reads them back.
#include "race/lines.h"
#include "race/timing.h"
#include "services/files/file_layer.h"
#include "services/files/file_test.h"
#include "services/util/render_params.h"
#include "tests/race/race_harness.h"
#include "tests/support/test_files.h"
#include "tools/sample_lines.h"
#include "world/terrain.h"
#include "world/timing_gates.h"

#include <gtest/gtest.h>

#include <math.h>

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

// Race start with slot 0's gate choice (the rest empty), three laps.
int start(int play_demo, int record_demo, int slot0, int skill = 0)
{
    int gates[MAX_RIDERS];
    for (int &g : gates)
        g = GATE_EMPTY;
    gates[0] = slot0;
    return race_start(gates, play_demo, record_demo, 0, 3, skill);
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

// Whether line j may follow line i: j starts on the circle through i's last three samples
// (within 2.5 ft), runs along it and is not much slower than i ends.
bool fits(const AutopilotLine &i, const AutopilotLine &j)
{
    if (i.count < 3 || j.count < 2)
        return false;
    const LineSample &a = i.samples[i.count - 3], &b = i.samples[i.count - 2];
    const LineSample &c = i.samples[i.count - 1];
    double mx = (a.x + b.x) / 2, mz = (a.z + b.z) / 2, dx = b.x - a.x, dz = b.z - a.z;
    double hx = (c.x - b.x) / 2, hz = (c.z - b.z) / 2;
    double den = -dx * hz + dz * hx, t = 1000000;
    if (fabs(den) > 0.000001)
        t = ((b.x + hx) * hx + (b.z + hz) * hz - (hx * mx + hz * mz)) / den;
    double cx = mx + dz * t, cz = mz - dx * t;
    double r = hypot(c.x - cx, c.z - cz);
    double d0 = hypot(j.samples[0].x - cx, j.samples[0].z - cz);
    double d1 = hypot(j.samples[1].x - cx, j.samples[1].z - cz);
    return fabs(c.speed) <= fabs(j.samples[0].speed) + 15 && fabs(d0 - r) <= 2.5 &&
           fabs(d1 - d0) <= 2.0;
}

TEST(SampleLines, EverySkillRidesEverySegmentOnLinesThatChainOn)
{
    RaceHarness race;
    ASSERT_TRUE(sample_write_lines((race.world.folder + "/data").c_str()));
    file_layer_reset(); // the new files into the file list
    float fastest[3] = {};
    for (int skill = 0; skill < 3; skill++) {
        ASSERT_NE(start(0, 0, GATE_HUMAN, skill), 0);
        ASSERT_EQ(line_table_segments, 12);
        for (int t = 0; t < line_table_segments; t++) {
            const AutopilotLine *slots = lines_segment_slots(t);
            const AutopilotLine *next = lines_segment_slots(t + 1 < 12 ? t + 1 : 6);
            int lines = 0;
            for (int i = 0; i < LINES_PER_SEGMENT; i++) {
                const AutopilotLine &line = slots[i];
                if (line.count == 0)
                    continue;
                lines++;
                EXPECT_EQ(line.tests, 0);
                EXPECT_EQ(line.best_two_segment_ticks, LINE_TICKS_NONE);
                EXPECT_GT(line.two_segment_ticks, line.segment_ticks);
                int followers = 0;
                for (int j = 0; j < LINES_PER_SEGMENT; j++)
                    followers += fits(line, next[j]);
                EXPECT_GT(followers, 0) << "skill " << skill << " segment " << t << " line " << i;
                for (int k = 0; k < line.count; k++) {
                    const LineSample &p = line.samples[k];
                    fastest[skill] = fmaxf(fastest[skill], fabsf(p.speed));
                    if (p.speed > 0) {
                        float above = p.y - terrain_height(terrain, p.x, p.z);
                        EXPECT_NEAR(above, 1.7f, 0.5f) << "skill " << skill << " segment " << t;
                    }
                }
            }
            EXPECT_GE(lines, 4) << "skill " << skill << " segment " << t;
        }
        // The start lines leave from starting gates of their own.
        for (int i = 0; i < LINES_PER_SEGMENT; i++) {
            const AutopilotLine &line = lines_segment_slots(0)[i];
            if (line.count == 0)
                continue;
            float nearest = 1e9f;
            for (int g = 0; g < starting_gate_count; g++)
                nearest = fminf(nearest, hypotf(line.samples[0].x - starting_gates_pos[g][0],
                                                line.samples[0].z - starting_gates_pos[g][2]));
            EXPECT_LT(nearest, 0.5f) << "skill " << skill << " line " << i;
            EXPECT_EQ(line.samples[0].speed, 0);
        }
    }
    EXPECT_LT(fastest[0], fastest[1]);
    EXPECT_LT(fastest[1], fastest[2]);
}

} // namespace
