// The "timing_gates" file: what a load holds, what the writer writes back, and the files that
// leave a track without timing gates.
#include "world/timing_gates.h"

#include "race/lines.h"
#include "services/util/memory.h"
#include "services/util/message.h"
#include "tests/world/track_fixtures.h"
#include "tests/world/world_fixtures.h"
#include "world/shape.h"
#include "world/track_loader.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string>

namespace {

// Yaw 4 wraps to 4 - 2 pi. With three checkpoints, 100003 names the last one and -5 the first.
// The first lap has one split, the normal lap five.
const char good_gates[] = "startinggate:\n"
                          "[ 10 0.5 20 ] 4\n"
                          "[11 0 20] -1.5\n"
                          "checkpoints:\n"
                          "5 [1 2 3] [0 0 1]\n"
                          "6.5 [4 5 6] [1 0 0]\n"
                          "7 [7 8 9]\t[-1 0 -1]\n"
                          "firstlap:\n"
                          "100000 2 100003\n"
                          "normallap:\n"
                          "-5 1 2 0 1 100001\n";

// The writer puts out the values as they were stored, not as they were read: 4 - 6.283185 =
// -2.283185, 100003 became 100002 and -5 became 0. Numbers have six decimals, and each gate number
// is followed by a space, the last one too.
const char good_written[] = "startinggate:\n"
                            "[10.000000 0.500000 20.000000] -2.283185\n"
                            "[11.000000 0.000000 20.000000] -1.500000\n"
                            "checkpoints:\n"
                            "5.000000 [1.000000 2.000000 3.000000] [0.000000 0.000000 1.000000]\n"
                            "6.500000 [4.000000 5.000000 6.000000] [1.000000 0.000000 0.000000]\n"
                            "7.000000 [7.000000 8.000000 9.000000] [-1.000000 0.000000 -1.000000]\n"
                            "firstlap:\n"
                            "100000 2 100002 \n"
                            "normallap:\n"
                            "0 1 2 0 1 100001 \n";

// Writes the text as the data folder's "timing_gates" and loads it over whatever gates were there
// before.
std::string load_text(const GameFolders &g, const std::string &text)
{
    std::string path = g.data + "/timing_gates";
    write_text_file(path, text);
    gates_load(path.c_str());
    return path;
}

// Starting gates are left out, because those read before a fault in the file stay loaded. Callers
// check their count separately.
void expect_no_timing_gates()
{
    EXPECT_EQ(timing_gate_count, 0);
    EXPECT_EQ(timing_gates, nullptr);
    EXPECT_EQ(gate_sequence, nullptr);
    EXPECT_EQ(first_lap_gates + normal_lap_gates + first_lap_splits + normal_lap_splits, 0);
    EXPECT_EQ(line_table, nullptr);
    EXPECT_EQ(best_chains, nullptr);
}

TEST(TimingGates, LoadHoldsTheFileAndTheWriterWritesItBack)
{
    GameFolders g;
    // Loading adds one statue for each starting gate, so the array must exist with the right item
    // size before the load.
    mem_grow_array_create(&statues, (int32_t)sizeof(Statue));
    load_text(g, good_gates);

    ASSERT_EQ(starting_gate_count, 2);
    EXPECT_FLOAT_EQ(starting_gates_yaw[0], (float)(4 - 2 * M_PI));
    EXPECT_EQ(starting_gates_yaw[1], -1.5f);
    EXPECT_EQ(starting_gates_pos[0][0], 10);
    EXPECT_EQ(starting_gates_pos[0][1], 0.5f);
    EXPECT_EQ(starting_gates_pos[0][2], 20);
    EXPECT_EQ(starting_gates_raise[0], 1);
    // With two gates, indices 0 and 1 are valid. Both the count itself and a negative index must
    // be refused.
    EXPECT_TRUE(starting_gate_valid(1));
    EXPECT_FALSE(starting_gate_valid(2));
    EXPECT_FALSE(starting_gate_valid(-1));

    // Each gate's statue stands 3 ft ahead of its slot, with the gate's shape.
    ASSERT_EQ(statues.count, 2);
    for (int i = 0; i < 2; i++) {
        // The statue array was empty before the load, so gate and statue indices agree.
        ASSERT_EQ(starting_gates_statue[i], i);
        const Statue &s = ((const Statue *)statues.items)[i];
        float yaw = starting_gates_yaw[i];
        // A yaw of 0 faces toward negative z, so ahead is (-sin yaw, -cos yaw) and the offset is
        // subtracted on both axes.
        EXPECT_NEAR(s.x, starting_gates_pos[i][0] - 3 * sinf(yaw), 1e-5);
        EXPECT_NEAR(s.z, starting_gates_pos[i][2] - 3 * cosf(yaw), 1e-5);
        EXPECT_EQ(s.height_above_ground, starting_gates_pos[i][1]);
        EXPECT_EQ(s.yaw, yaw);
        ASSERT_NE(s.shape, nullptr);
        EXPECT_STREQ(shape_name(s.shape), "@startgate.shp");
    }

    ASSERT_EQ(timing_gate_count, 3);
    const TimingGate &middle = timing_gates[1];
    EXPECT_EQ(middle.radius, 6.5f);
    EXPECT_EQ(middle.centre[0], 4);
    EXPECT_EQ(middle.centre[2], 6);
    EXPECT_EQ(middle.direction[0], 1);
    EXPECT_EQ(middle.caution, 0);
    EXPECT_EQ(timing_gates[2].direction[2], -1) << "directions stay as the file holds them";

    // Both laps lie in one array, the first lap's three entries and then the normal lap's six.
    // Adding 100000 marks a gate that takes no split, and the clamping to an existing gate works
    // under that mark: 100003 becomes 100002.
    const int32_t sequence[] = {100000, 2, 100002, 0, 1, 2, 0, 1, 100001};
    ASSERT_EQ(first_lap_gates, 3);
    ASSERT_EQ(normal_lap_gates, 6);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(gate_sequence[i], sequence[i]) << i;
    // Only entries below 100000 count as splits: the 2 in the first lap, and 0, 1, 2, 0, 1 in the
    // normal lap.
    EXPECT_EQ(first_lap_splits, 1);
    EXPECT_EQ(normal_lap_splits, 5);

    // One segment per split of both laps, every slot empty.
    ASSERT_EQ(line_table_segments, 6);
    ASSERT_NE(line_table, nullptr);
    ASSERT_NE(best_chains, nullptr);
    EXPECT_EQ(line_id_counter, 0);
    // The first and the last line of the table are looked at, which shows that the setup reaches
    // the end of all six segments.
    for (int i : {0, 6 * LINES_PER_SEGMENT - 1}) {
        const AutopilotLine &line = line_table[i];
        EXPECT_EQ(line.samples, nullptr);
        EXPECT_EQ(line.count, 0);
        // An empty time is LINE_TICKS_NONE and not 0, while the sums and counters below start at
        // 0.
        EXPECT_EQ(line.segment_ticks, LINE_TICKS_NONE);
        EXPECT_EQ(line.two_segment_ticks, LINE_TICKS_NONE);
        EXPECT_EQ(line.best_segment_ticks, LINE_TICKS_NONE);
        EXPECT_EQ(line.best_two_segment_ticks, LINE_TICKS_NONE);
        EXPECT_EQ(line.tests + line.sum_segment_ticks + line.sum_two_segment_ticks +
                      line.failures + line.id,
                  0);
    }

    // Saved into the track folder in the home folder, and read back unchanged.
    track_dir = "written";
    ASSERT_EQ(gates_save(), 1);
    std::string written = g.home + "/written/timing_gates";
    EXPECT_EQ(read_text_file(written), good_written);
    // This loads over the gates already in memory, so the counts must come out as 3 and not 6.
    gates_load(written.c_str());
    ASSERT_EQ(timing_gate_count, 3);
    EXPECT_EQ(timing_gates[2].radius, 7);
    // The file kept six decimals of the yaw, so it comes back only to within that rounding.
    EXPECT_NEAR(starting_gates_yaw[0], (float)(4 - 2 * M_PI), 1e-6);
    EXPECT_EQ(gate_sequence[8], 100001);
    EXPECT_EQ(normal_lap_splits, 5);

    gates_free();
    expect_no_timing_gates();
    // Unlike a load that fails partway, gates_free drops the starting gates as well.
    EXPECT_EQ(starting_gate_count, 0);
}

TEST(TimingGates, SavingWhereNoFileCanBeMadeSaysSo)
{
    GameFolders g;
    // This track folder climbs out of the home folder, so the file cannot be created there. The
    // save must return 0 and leave one message.
    track_dir = "../outside";
    int mark = message_mark();
    EXPECT_EQ(gates_save(), 0);
    EXPECT_EQ(messages_since(mark), std::vector<std::string>{"Can't open 'timing_gates'\n"});
}

TEST(TimingGates, IncompleteOrMalformedFilesLeaveNoTimingGates)
{
    // Both laps name gate 0 as a split, which is the least a valid file needs. Cases that append
    // this text therefore fail for the one reason they are named after.
    const std::string laps = "firstlap:\n0\nnormallap:\n0\n";
    std::string many_gates = "startinggate:\n";
    // The gates are numbered 0 to 40, one more than fit. The first 40 stay, and the rest of the
    // file is not used.
    for (int i = 0; i < 41; i++)
        many_gates += "[" + std::to_string(i) + " 0 0] 0\n";
    struct Case {
        const char *what;
        std::string text; // empty: no file at all
        // Starting gates read before the fault are kept, so a file without checkpoints still
        // leaves its one gate.
        int starting_gates;
    } cases[] = {
        {"no file", "", 0},
        {"no checkpoints", "startinggate:\n[1 0 2] 0\ncheckpoints:\n" + laps, 1},
        {"empty normal lap", "checkpoints:\n5 [1 2 3] [0 0 1]\nfirstlap:\n0\nnormallap:\n", 0},
        {"no split in the first lap", "checkpoints:\n5 [1 2 3] [0 0 1]\nfirstlap:\n100000\n"
                                      "normallap:\n0\n", 0},
        {"laps out of order", "checkpoints:\n5 [1 2 3] [0 0 1]\nnormallap:\n0\nfirstlap:\n0\n", 0},
        {"checkpoint cut short", "checkpoints:\n5 [1 2 3] [0 0]\n" + laps, 0},
        {"a 41st starting gate", many_gates + "checkpoints:\n5 [1 2 3] [0 0 1]\n" + laps, 40},
        {"unknown first word", "gates:\ncheckpoints:\n5 [1 2 3] [0 0 1]\n" + laps, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GameFolders g;
        mem_grow_array_create(&statues, (int32_t)sizeof(Statue));
        load_text(g, good_gates); // whatever was loaded before is gone afterwards
        // Proves there was something to lose; without it the checks below could pass on a load
        // that never worked.
        ASSERT_EQ(timing_gate_count, 3);
        std::string path = g.data + "/timing_gates";
        if (c.text.empty())
            remove(path.c_str());
        else
            write_text_file(path, c.text);
        // The mark is set after the good load, so only messages from the faulty file are counted.
        int mark = message_mark();
        gates_load(path.c_str());
        expect_no_timing_gates();
        EXPECT_EQ(starting_gate_count, c.starting_gates);
        EXPECT_TRUE(messages_since(mark).empty()) << "a load reports nothing";
        // The surviving starting gates are dropped before the statues they refer to are released
        // by hand.
        gates_free();
        // Each gate statue has a shape of its own, which must be freed before the array that holds
        // the pointer. The array is then reset so that the next case starts from an empty one.
        for (int i = 0; i < statues.count; i++)
            free(((Statue *)statues.items)[i].shape);
        free(statues.items);
        statues = {};
    }
}

} // namespace
