// The auto pilot's line table: the line file's text and reading, learning from a rider's runs
// (cancelled, duplicate and too slow runs), the replacement rule, thinning, and the scoring and
// failures of the lines robots follow. On the straight test course.
#include "platform/kova.h"
#include "race/lines.h"
#include "services/files/file_layer.h"
#include "tests/race/gate_course.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The test course with its line table (segments 0-2 of the first lap, 3-5 of the normal lap).
struct LineCourse : GateCourse {
    LineCourse() { lines_table_create(first_lap_splits + normal_lap_splits); }
    ~LineCourse() { lines_table_free(); }
};

std::vector<LineSample> straight_samples(int count, float z, float speed = 40)
{
    std::vector<LineSample> samples;
    for (int i = 0; i < count; i++)
        samples.push_back({10.0f * (float)i, 1.5f, z, speed, 0});
    return samples;
}

void put_line(AutopilotLine *line, const std::vector<LineSample> &samples, int two_ticks,
              int tests = 0, int sum_two = 0, int failures = 0)
{
    lines_empty_slot(line);
    line->samples = (LineSample *)mem_alloc(samples.size() * sizeof(LineSample));
    memcpy(line->samples, samples.data(), samples.size() * sizeof(LineSample));
    line->count = (int32_t)samples.size();
    line->segment_ticks = two_ticks / 2;
    line->two_segment_ticks = two_ticks;
    line->tests = tests;
    line->sum_segment_ticks = sum_two / 2;
    line->sum_two_segment_ticks = sum_two;
    line->failures = failures;
    line->id = ++line_id_counter;
}

int lines_in(int t)
{
    int n = 0;
    for (int i = 0; i < LINES_PER_SEGMENT; i++)
        n += lines_segment_slots(t)[i].count > 0;
    return n;
}

std::string write_table(const ScratchDir &dir)
{
    std::string path = dir.file("lines");
    Stream *out = file_open(path.c_str(), "wb");
    EXPECT_NE(out, nullptr);
    if (!out)
        return "";
    EXPECT_TRUE(file_close_written(out, lines_write(out), path.c_str()));
    return read_text_file(path);
}

void read_table(const ScratchDir &dir, const std::string &text)
{
    std::string path = dir.file("read");
    write_text_file(path, text);
    Stream *in = file_open(path.c_str(), "r");
    ASSERT_NE(in, nullptr);
    lines_read_file(in);
    file_close(in);
}

// A file of this course's six segments: segment 0 lists the records given, the rest none.
std::string file_with(const std::vector<std::string> &records)
{
    std::string text = "ct03 6\n" + std::to_string(records.size()) + "\n";
    for (const std::string &r : records)
        text += r;
    return text + "0\n0\n0\n0\n0\n";
}

std::string record(int count, const char *stats, float x = 1)
{
    std::string r = std::to_string(count) + " " + stats + "\n";
    for (int i = 0; i < count; i++)
        r += "[" + std::to_string(x) + " 2 3] 4 0.5\n";
    return r;
}

TEST(LineFile, WritesTheTableAsTextAndReadsItBackTheSame)
{
    ScratchDir dir;
    lines_table_create(2);
    AutopilotLine *line = &lines_segment_slots(0)[3];
    put_line(line, {{1.5f, 2, -3.25f, 40, -0.125f}, {11.5f, 2.25f, -3.25f, -41.5f, 0.0625f}},
             200, 3, 180, 1);
    line->best_segment_ticks = 30;
    line->best_two_segment_ticks = 60;
    const std::string expected = "ct03 2\n"
                                 "1\n"
                                 "2 100 200 3 30 60 90 180 1\n"
                                 "[1.500000 2.000000 -3.250000] 40.000000 -0.125000\n"
                                 "[11.500000 2.250000 -3.250000] -41.500000 0.062500\n"
                                 "0\n";
    EXPECT_EQ(write_table(dir), expected);

    // Read into an empty table the line lands in the first slot; saved again it is the same.
    first_lap_splits = normal_lap_splits = 1;
    lines_table_create(2);
    read_table(dir, expected);
    const AutopilotLine &back = lines_segment_slots(0)[0];
    EXPECT_EQ(back.count, 2);
    EXPECT_EQ(back.tests, 3);
    EXPECT_EQ(back.failures, 1);
    EXPECT_NE(back.id, 0);
    EXPECT_EQ(write_table(dir), expected);

    // A file of another segment count is not read at all.
    lines_table_empty();
    read_table(dir, "ct03 3\n1\n" + record(2, "1 2 0 1000000 1000000 0 0 0") + "0\n0\n");
    EXPECT_EQ(lines_in(0), 0);
    lines_table_free();
    first_lap_splits = normal_lap_splits = 0;
}

TEST(LineFile, StatisticsComeInRangeAsTheyAreRead)
{
    struct Case {
        const char *stats; // segment, two-segment, tests, bests, sums, failures
        int tests, failures, sum, sum_two, segment_ticks;
    } cases[] = {
        // Too many tests: halved twice, the means kept.
        {"100 200 200000 1 2 60000000 90000000 10", 50000, 2, 15000000, 22500000, 100},
        // Sums too large for four tests: halved down to one test, then capped.
        {"100 200 4 1 2 200000000 400000000 3", 1, 0, 50000000, 100000000, 100},
        // One test cannot halve: failures halve every pass, the sums are capped.
        {"100 200 1 1 2 2000000000 2000000000 70000", 1, 0, 100000000, 100000000, 100},
        // Never below 0: an estimate divides by tests + failures.
        {"-5 200 -1 1 2 -7 -9 -1", 0, 0, 0, 0, 0},
    };
    ScratchDir dir;
    LineCourse course;
    for (const Case &c : cases) {
        read_table(dir, file_with({record(2, c.stats)}));
        const AutopilotLine &line = lines_segment_slots(0)[0];
        ASSERT_EQ(line.count, 2) << c.stats;
        EXPECT_EQ(line.tests, c.tests) << c.stats;
        EXPECT_EQ(line.failures, c.failures) << c.stats;
        EXPECT_EQ(line.sum_segment_ticks, c.sum) << c.stats;
        EXPECT_EQ(line.sum_two_segment_ticks, c.sum_two) << c.stats;
        EXPECT_EQ(line.segment_ticks, c.segment_ticks) << c.stats;
        EXPECT_GE(lines_estimate_time(&line), 0) << c.stats;
    }
}

TEST(LineFile, ASegmentOfMoreThan45LinesLoadsTheFirst45AndReadsOn)
{
    ScratchDir dir;
    LineCourse course;
    std::vector<std::string> records;
    for (int i = 0; i < LINES_PER_SEGMENT + 3; i++)
        records.push_back(record(2, "1 2 0 1000000 1000000 0 0 0", (float)i));
    std::string text = file_with(records);
    text.replace(text.size() - 2, 2, "1\n" + record(3, "5 6 0 1000000 1000000 0 0 0", 77) + "\n");
    read_table(dir, text);
    EXPECT_EQ(lines_in(0), LINES_PER_SEGMENT);
    EXPECT_EQ(lines_segment_slots(0)[44].samples[0].x, 44);
    ASSERT_EQ(lines_segment_slots(5)[0].count, 3) << "the segment after the surplus";
    EXPECT_EQ(lines_segment_slots(5)[0].samples[0].x, 77);
}

TEST(LineFile, ABadRecordEndsReadingAndKeepsWhatWasRead)
{
    const std::string good = record(2, "1 2 0 1000000 1000000 0 0 0");
    struct Case {
        std::string bad;
        const char *what;
    } cases[] = {
        {"-1 1 2 0 1000000 1000000 0 0 0\n", "a negative count"},
        {"999999999 1 2 0 1000000 1000000 0 0 0\n[1 2 3] 4 5\n", "a count no run has"},
        {"1 2 0 1000000 1000000 0 0\n[1 2 3] 4 5\n", "eight numbers"},
        {"3 1 2 0 1000000 1000000 0 0 0\n[1 2 3] 4 5\n[1 2 3 4 5\n", "a broken sample"},
        {"3 1 2 0 1000000 1000000 0 0 0\n[1 2 3] 4 5\n", "cut short"},
    };
    ScratchDir dir;
    LineCourse course;
    for (const Case &c : cases) {
        lines_table_empty();
        read_table(dir, file_with({good, c.bad, good}));
        EXPECT_EQ(lines_in(0), 1) << c.what;
        EXPECT_EQ(lines_segment_slots(0)[1].samples, nullptr) << c.what;
    }
}

// A rider's runs offered at splitting gates. Index 0 ends segment 0, index 2 segment 1.
struct Learning : LineCourse {
    Bike *bike = rider(0);
    // Gate times up to index 2 and the recording of segment 0; the crossing of index 2.
    void offer(const std::vector<LineSample> &run, int tick_at_2 = 300)
    {
        times(bike, {100, 200, tick_at_2});
        GrowArray &recording = bike->line_recording[0];
        recording.count = 0;
        for (const LineSample &s : run)
            kova_grow_array_append(&recording, &s);
        lines_submit(bike, 2);
    }
};

TEST(LineLearning, ARunIsStoredWithItsTimesUnlessCancelledMissedOrADuplicate)
{
    Learning l;
    l.offer(straight_samples(3, 50));
    AutopilotLine *slots = lines_segment_slots(0);
    ASSERT_EQ(slots[0].count, 3);
    EXPECT_EQ(slots[0].segment_ticks, 100) << "from the race clock's start to index 0";
    EXPECT_EQ(slots[0].two_segment_ticks, 300);
    EXPECT_EQ(slots[0].tests, 0);
    EXPECT_EQ(slots[0].best_two_segment_ticks, LINE_TICKS_NONE);
    EXPECT_NE(slots[0].id, 0);
    EXPECT_EQ(l.bike->line_recording[0].count, 0) << "emptied for the segment starting now";

    struct Case {
        float dz, dspeed;
        bool stored;
    } cases[] = {
        {0.05f, 0.06f, false}, // within the duplicate's reach on every sample
        {0.07f, 0, true},
        {0, 0.07f, true},
    };
    for (const Case &c : cases) {
        int before = lines_in(0);
        std::vector<LineSample> run = straight_samples(3, 50 + c.dz, 40 + c.dspeed);
        l.offer(run);
        EXPECT_EQ(lines_in(0), before + c.stored) << c.dz << " " << c.dspeed;
    }

    // Cancelled by a mishap: nothing, and the cancel is cleared with the recording.
    int before = lines_in(0);
    l.bike->recording_canceled = 1;
    l.offer(straight_samples(3, 60));
    EXPECT_EQ(lines_in(0), before);
    EXPECT_EQ(l.bike->recording_canceled, 0);

    // Longer than a line file may hold: never stored, as it would stop the file's reading.
    l.offer(straight_samples(LINE_SAMPLES_MAX + 1, 70));
    EXPECT_EQ(lines_in(0), before);

    // A gate of the two segments without a time: nothing.
    l.times(l.bike, {100, -1, 300});
    kova_grow_array_append(&l.bike->line_recording[0], &slots[0].samples[0]);
    lines_submit(l.bike, 2);
    EXPECT_EQ(lines_in(0), before);
}

TEST(LineLearning, AFullSegmentTakesARunOnlyAtFiveFourthsOfItsTime)
{
    struct Case {
        int tick_at_2; // the run's two-segment ticks
        bool stored;
    } cases[] = {{1000, true}, {1001, false}};
    for (const Case &c : cases) {
        Learning l;
        AutopilotLine *slots = lines_segment_slots(0);
        for (int i = 0; i < LINES_PER_SEGMENT; i++)
            put_line(&slots[i], straight_samples(2, (float)i), i == 7 ? 1000 : 900);
        // Slot 7, the slowest, is the victim: an estimate of 1000 x 5 / 4.
        l.offer(straight_samples(3, 7.5f), c.tick_at_2);
        EXPECT_EQ(slots[7].count == 3, c.stored) << c.tick_at_2;
        EXPECT_EQ(lines_in(0), LINES_PER_SEGMENT);
    }
}

TEST(LineLearning, ACrashCancelsOnlyTheRunOfItsSegment)
{
    LineCourse course;
    race_start_tick = 1000000; // no stall while the bike is carried
    Bike *b = course.rider(0);
    // Index k's crossing after 64 ticks short of its line; a mishap on the way into index 2.
    for (int k = 0; k <= 4; k++) {
        for (int t = 0; t < 64; t++) {
            if (k == 2 && t == 30)
                b->mishap = 1;
            GateCourse::step_at(b, k, -20);
        }
        GateCourse::step_at(b, k);
    }
    race_start_tick = 0;
    EXPECT_EQ(lines_in(0), 1) << "offered at index 2";
    EXPECT_EQ(lines_in(1), 0) << "the segment of the crash, offered at index 3";
    EXPECT_EQ(lines_in(2), 1) << "offered at index 4";
    EXPECT_GT(lines_segment_slots(2)[0].count, 0);
}

TEST(LineVictim, TheSlowestLineGoesFirstAndLinesOfTheirOwnStartLast)
{
    LineCourse course;
    AutopilotLine *slots = lines_segment_slots(0);
    EXPECT_EQ(lines_choose_victim(slots), -1) << "an empty segment";
    put_line(&slots[0], straight_samples(2, 0), 1000);
    put_line(&slots[1], straight_samples(2, 1), 1100);
    put_line(&slots[2], straight_samples(2, 30), 1200); // starts alone: 1500 x 3 / 4
    EXPECT_EQ(lines_choose_victim(slots), 1);
    // Tested lines that do better than they fail are kept while they are few.
    put_line(&slots[1], straight_samples(2, 1), 1100, 2, 1400, 1);
    EXPECT_EQ(lines_choose_victim(slots), 0);
    // A failure on an untested line costs 5 s.
    slots[0].failures = 1;
    EXPECT_EQ(lines_estimate_time(&slots[0]), 1250 + 640);
    EXPECT_EQ(lines_estimate_time(&slots[1]), 640 * 1 / 3 + 700);
}

TEST(LineThinning, ASegmentComesDownTo43LinesCrossingLinesFirst)
{
    struct Case {
        const char *what;
        int crossing; // slot of a line across all others, -1 for none
        std::vector<int> gone;
    } cases[] = {
        {"parallel lines: the two slowest", -1, {43, 44}},
        {"the line across the others, then the slowest", 10, {10, 44}},
    };
    for (const Case &c : cases) {
        LineCourse course;
        AutopilotLine *slots = lines_segment_slots(0);
        for (int i = 0; i < LINES_PER_SEGMENT; i++)
            put_line(&slots[i], straight_samples(5, (float)i), 1000 + i);
        if (c.crossing >= 0)
            put_line(&slots[c.crossing], {{0, 0, -5, 40, 0}, {40, 0, 60, 40, 0}}, 900);
        lines_thin(43);
        EXPECT_EQ(lines_in(0), 43) << c.what;
        for (int g : c.gone)
            EXPECT_EQ(slots[g].count, 0) << c.what << " " << g;
    }

    // Two lines crossing only each other: the faster of them is the crossing victim.
    LineCourse course;
    AutopilotLine *slots = lines_segment_slots(0);
    for (int i = 0; i < LINES_PER_SEGMENT; i++)
        put_line(&slots[i], straight_samples(5, 2.0f * (float)i), 1000);
    put_line(&slots[20], {{0, 0, 39, 40, 0}, {40, 0, 41, 40, 0}}, 990);
    put_line(&slots[21], {{0, 0, 41, 40, 0}, {40, 0, 39, 40, 0}}, 980);
    lines_thin(44);
    EXPECT_EQ(slots[21].count, 0);
    EXPECT_GT(slots[20].count, 0);
}

// A robot that followed line id in segment 1 (index 0 to index 2) and reached index 2.
struct Scoring : LineCourse {
    Bike *bike = rider(0, SLOT_AUTOPILOT);
    AutopilotLine *line = &lines_segment_slots(1)[4];
    Scoring()
    {
        bike->personality = 1;
        put_line(line, straight_samples(3, 50), 400);
        bike->followed_lines[1] = line->id;
        // A path of one point where the frame is, ridden at the frame's speed.
        const dReal *f = dBodyGetPosition(bike->bodies[BODY_FRAME]);
        LineSample at = {(float)f[0], (float)f[1], (float)f[2], 100, 0};
        kova_grow_array_append(&bike->path, &at);
    }
    ~Scoring()
    {
        bike->path.count = 0;
        bike->personality = 0;
    }
};

TEST(LineScoring, AFollowedLineIsScoredAtTheSplitAfterTheNext)
{
    Scoring s;
    s.times(s.bike, {100, 150, 250, 400});
    lines_score(s.bike, 3);
    EXPECT_EQ(s.line->tests, 1);
    EXPECT_EQ(s.line->sum_segment_ticks, 150);
    EXPECT_EQ(s.line->sum_two_segment_ticks, 300);
    EXPECT_EQ(s.line->best_segment_ticks, 150);
    EXPECT_EQ(s.line->best_two_segment_ticks, 300);
    EXPECT_EQ(s.line->failures, 0);

    // A missed gate in the segment: a failure, and nothing is followed any more.
    s.times(s.bike, {100, -1, 250, 400});
    lines_score(s.bike, 3);
    EXPECT_EQ(s.line->tests, 1);
    EXPECT_EQ(s.line->failures, 1);
    EXPECT_EQ(s.bike->followed_lines[1], 0);
}

TEST(LineScoring, StrayingAndMishapsChargeTheLinesFollowed)
{
    {
        Scoring s; // far off its path at the gate ending segment 1
        s.times(s.bike, {100, 150, 250});
        ((LineSample *)s.bike->path.items)[0].x += 5;
        lines_score(s.bike, 2);
        EXPECT_EQ(s.line->failures, 1);
        EXPECT_EQ(s.bike->followed_lines[1], 0);
    }
    struct Case {
        int last_gate_ago; // ticks since index 0 was crossed
        int failures_of_segment_0;
    } cases[] = {{100, 1}, {200, 0}};
    for (const Case &c : cases) {
        Scoring s; // a mishap in segment 1, right after index 0 or not
        AutopilotLine *before = &lines_segment_slots(0)[0];
        put_line(before, straight_samples(3, 50), 400);
        s.bike->followed_lines[0] = before->id;
        s.times(s.bike, {1000});
        current_tick = 1000 + c.last_gate_ago;
        lines_charge_mishap(s.bike);
        EXPECT_EQ(s.line->failures, 1) << c.last_gate_ago;
        EXPECT_EQ(before->failures, c.failures_of_segment_0) << c.last_gate_ago;
        for (int id : s.bike->followed_lines)
            EXPECT_EQ(id, 0);
        current_tick = 0;
    }
}

} // namespace
