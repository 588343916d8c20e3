// The platform base: log file decision and stamps, options, sleep, mutexes, array append, message box.
#include "platform/kova.h"
#include "platform/kova_local.h"
#include "platform/kova_test.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

namespace {

// Fixture for tests of the platform state shared by the whole process. SetUp clears both variables
// and then resets, so that the log decision and the options are taken afresh in each test.
struct KovaBase : ::testing::Test {
    ScratchDir dir;
    void SetUp() override
    {
        unsetenv("KOVA_LOGFILE");
        unsetenv("KOVA_OPTIONS");
        kova_base_reset();
    }
    void TearDown() override
    {
        setenv("KOVA_OPTIONS", "[messagebox:no]", 1); // as the tests' main sets it
        // The reset follows the setenv, so the next reader of the options picks up the messagebox
        // setting and not what this test left behind.
        kova_base_reset();
    }
};

// Lines of a log with their "[h:mm:ss.hh] " stamps removed; an unstamped line fails the test.
std::vector<std::string> unstamped_lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // A last line without a newline gives npos for end; the substring then runs to the end of
        // the text and the loop stops below.
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        size_t close = line.find("] ");
        // Indexing an empty line is defined, since std::string yields a null character at size(),
        // so a blank line fails the check. EXPECT is needed here because ASSERT cannot be used in
        // a function that returns a value.
        EXPECT_TRUE(line[0] == '[' && close != std::string::npos) << line;
        // Cuts at the first "] ", so brackets in the message survive: in "[0:00:00.01] hello"
        // close is 11 and the text starts at 13.
        lines.push_back(close == std::string::npos ? line : line.substr(close + 2));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return lines;
}

TEST_F(KovaBase, NamingMessageOpensTheLogAndIsNotItselfLogged)
{
    std::string path = dir.file("lastlog.txt");
    std::string naming = "KOVA_LOGFILE=" + path;
    kova_log_naming(naming.c_str());
    kova_log("hello %d\n", 42);
    // The file is read while the log is still open, so a line must have reached the file by the
    // time kova_log returns.
    std::vector<std::string> lines = unstamped_lines(read_text_file(path));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Logfile \"" + path + "\" opened");
    EXPECT_EQ(lines[1], "KOVA 0.31");
    EXPECT_EQ(lines[2], "hello 42");
}

// Threads logging at once (the game's, the audio's, the network's) never split a line from its
// stamp.
TEST_F(KovaBase, LinesLoggedOnSeveralThreadsAtOnceKeepTheirStamps)
{
    std::string path = dir.file("log.txt");
    // The log is opened before any worker starts; otherwise an ordinary message could come first
    // and settle that there is no log.
    kova_log_naming(("KOVA_LOGFILE=" + path).c_str());
    // As constants with known values, both can be used in the lambda below without being captured.
    const int THREADS = 4, LINES = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++)
        threads.emplace_back([t] {
            for (int i = 0; i < LINES; i++)
                kova_log("thread %d line %d\n", t, i);
        });
    for (std::thread &thread : threads)
        thread.join();
    std::vector<std::string> lines = unstamped_lines(read_text_file(path));
    // The two opening lines plus 4 * 2000 messages make 8002.
    ASSERT_EQ(lines.size(), 2u + THREADS * LINES);
    // Holds the line number due next from each thread. Threads may interleave in any order, but
    // the lines of one thread must come in sequence, without gaps or repeats.
    int next[THREADS] = {};
    for (size_t k = 2; k < lines.size(); k++) {
        int t = -1, i = -1;
        ASSERT_EQ(sscanf(lines[k].c_str(), "thread %d line %d", &t, &i), 2) << lines[k];
        // Must stop the test on failure, because t is the index into next on the following line.
        ASSERT_TRUE(t >= 0 && t < THREADS) << lines[k];
        EXPECT_EQ(i, next[t]++) << lines[k];
    }
}

TEST_F(KovaBase, EnvironmentPathWinsAndItsPrefixChoosesAppendOrOverwrite)
{
    struct Case {
        const char *prefix;
        bool keeps_old_text;
    } cases[] = {{">>", true}, {">", false}, {"", false}};
    for (const Case &c : cases) {
        // The log decision lasts until a reset; without this the second and third prefixes would
        // have no effect.
        kova_base_reset();
        std::string path = dir.file("env.txt");
        write_text_file(path, "old\n");
        setenv("KOVA_LOGFILE", (std::string(c.prefix) + path).c_str(), 1);
        std::string ignored = "KOVA_LOGFILE=" + dir.file("ignored.txt");
        // The naming message still triggers the decision, but the path from the environment is the
        // one that gets opened.
        kova_log_naming(ignored.c_str());
        std::string text = read_text_file(path);
        // rfind with position 0 can match only at the start, so this asks whether the text begins
        // with the old line.
        EXPECT_EQ(text.rfind("old\n", 0) == 0, c.keeps_old_text) << c.prefix;
        EXPECT_NE(text.find("Logfile \"" + path + "\" opened\n"), std::string::npos) << c.prefix;
        EXPECT_EQ(read_text_file(dir.file("ignored.txt")), "");
    }
}

TEST_F(KovaBase, OrdinaryFirstMessageMeansNoLogForTheRun)
{
    // The first message settles the matter: with no path named by then, the later naming message
    // opens nothing and both ordinary messages leave no file text.
    kova_log("first\n");
    std::string late = "KOVA_LOGFILE=" + dir.file("late.txt");
    kova_log_naming(late.c_str());
    kova_log("second\n");
    EXPECT_EQ(read_text_file(dir.file("late.txt")), "");
}

TEST_F(KovaBase, LateNamingMessageIsLoggedAsPlainText)
{
    std::string path = dir.file("log.txt");
    kova_log_naming(("KOVA_LOGFILE=" + path).c_str());
    // The percent signs must come through unchanged. If the text were used as a format, %s and %n
    // would reach for arguments that were not passed.
    std::string late = "KOVA_LOGFILE=/tmp/100%s%n";
    kova_log_naming(late.c_str());
    std::vector<std::string> lines = unstamped_lines(read_text_file(path));
    // Two opening lines and the late message; the first naming message is not among them.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "KOVA_LOGFILE=/tmp/100%s%n");
}

TEST_F(KovaBase, ErrorIsLoggedAndKept)
{
    std::string path = dir.file("log.txt");
    kova_log_naming(("KOVA_LOGFILE=" + path).c_str());
    EXPECT_STREQ(kova_last_error(), "Unknown");
    kova_error("no sound");
    EXPECT_STREQ(kova_last_error(), "no sound");
    // The log line carries an "Error: " prefix, while the text kept for kova_last_error is the
    // bare message.
    EXPECT_EQ(unstamped_lines(read_text_file(path)).back(), "Error: no sound");
}

TEST(KovaStamp, HoursAreNotWrapped)
{
    // 3725 s is 3600 + 2 * 60 + 5, hence 1:02:05. Hundredths are cut, not rounded: 9999 us is just
    // short of one and gives .00. 90061 s is 25 * 3600 + 61, and the hour stays 25 instead of
    // wrapping to 1.
    struct Case {
        int32_t seconds, microseconds;
        const char *stamp;
    } cases[] = {
        {3725, 500000, "[1:02:05.50] "},
        {0, 9999, "[0:00:00.00] "},
        {90061, 990000, "[25:01:01.99] "},
    };
    for (const Case &c : cases) {
        char text[48];
        kova_log_stamp(text, sizeof text, c.seconds, c.microseconds);
        EXPECT_STREQ(text, c.stamp);
    }
}

TEST_F(KovaBase, OptionsAreReadFromTheEnvironmentOnce)
{
    std::string path = dir.file("log.txt");
    kova_log_naming(("KOVA_LOGFILE=" + path).c_str());
    // The entry below holds the first 60 characters of this name, yet a lookup with all 70 must
    // still find its value 7.
    std::string long_name(70, 'q');
    std::string options = "[dsnd:off][sound-rate:x][sound-channels:8 ][threaded:Yes][waveout:on]"
                          "[sound-mixahead:0][" + long_name.substr(0, 60) + ":7]";
    // Set after the log was opened and still effective, so opening the log must not read the
    // options.
    setenv("KOVA_OPTIONS", options.c_str(), 1);

    // The second argument is the fallback. For dsnd and waveout it is the opposite of the expected
    // result, so a pass cannot come from the fallback.
    EXPECT_EQ(kova_option_bool("dsnd", 1), 0);
    EXPECT_EQ(kova_option_bool("waveout", 0), 1);
    // "Yes" is not accepted as a setting; the fallback 0 comes back and the log gets a complaint,
    // checked below.
    EXPECT_EQ(kova_option_bool("threaded", 0), 0);
    EXPECT_EQ(kova_option_bool("dinput", 1), 1);
    EXPECT_EQ(kova_option_int("sound-rate", 22050), 22050);
    // The blank after the 8 does not spoil the number.
    EXPECT_EQ(kova_option_int("sound-channels", 16), 8);
    EXPECT_EQ(kova_option_int("sound-mixahead", 125), 0) << "any number is a value";
    EXPECT_EQ(kova_option_int(long_name.c_str(), 1), 7);

    std::string text = read_text_file(path);
    EXPECT_NE(text.find("unrecognized setting for sound-rate\n"), std::string::npos);
    EXPECT_NE(text.find("unrecognized setting for threaded\n"), std::string::npos);
    // Neither a value of zero nor an absent option counts as unrecognized, so the log mentions
    // neither.
    EXPECT_EQ(text.find("sound-mixahead"), std::string::npos);
    EXPECT_EQ(text.find("dinput"), std::string::npos);

    // The options were read at the lookups above and are kept, so this change goes unseen until a
    // reset.
    setenv("KOVA_OPTIONS", "[dsnd:on]", 1);
    EXPECT_EQ(kova_option_bool("dsnd", 1), 0);
}

// Integer options take any decimal number; the audio drivers limit theirs when they open.
TEST_F(KovaBase, AudioOptionsAreLimitedWhereTheyAreRead)
{
    // The rows pin the limits: channels 0 to 256, rate 4000 to 192000, mixahead 1 to 32 fragments.
    // Without options mixahead is 8 fragments, or 125 ms. Numbers too large for int32 end at the
    // upper limit instead of wrapping, and a leading blank, a plus sign or trailing text is
    // tolerated.
    struct Case {
        const char *options;
        int32_t channels, rate, mixahead; // mixahead in fragments of 1/64 s
    } cases[] = {
        {"", 16, 22050, 8},
        {"[sound-mixahead:0]", 16, 22050, 1},
        {"[sound-mixahead:1000]", 16, 22050, 32},
        {"[sound-mixahead:-40][sound-rate:44100][sound-channels:8]", 8, 44100, 1},
        {"[sound-rate:100][sound-channels:-5]", 0, 4000, 8},
        {"[sound-rate:99999999999][sound-channels:1000][sound-mixahead:99999999999]", 256, 192000, 32},
        {"[sound-rate:+48000x][sound-channels: 2]", 2, 48000, 8},
    };
    for (const Case &c : cases) {
        setenv("KOVA_OPTIONS", c.options, 1);
        // Each row needs its own reset after the setenv, or the options read for the first row
        // would answer for the rest.
        kova_base_reset();
        EXPECT_EQ(kova_sound_channels_option(), c.channels) << c.options;
        EXPECT_EQ(kova_sound_rate_option(), c.rate) << c.options;
        EXPECT_EQ(kova_sound_mixahead_fragments(), c.mixahead) << c.options;
    }
}

TEST(KovaClock, CountsFromProcessStartAndNeverGoesBack)
{
    int32_t s0, us0, s1, us1;
    EXPECT_EQ(kova_clock(&s0, &us0), 1);
    EXPECT_GE(s0, 0);
    EXPECT_LT(s0, 3600);
    // The clock moves in whole milliseconds, which is why the timing checks allow 1000 us of
    // slack.
    EXPECT_EQ(us0 % 1000, 0);
    kova_sleep(0, 3000);
    kova_clock(&s1, &us1);
    // Widened to 64 bits before multiplying, since microseconds pass the int32 range after about
    // 2147 seconds.
    EXPECT_GE((int64_t)s1 * 1000000 + us1, (int64_t)s0 * 1000000 + us0 + 2000);
}

TEST(KovaSleep, WaitsAtLeastTheDurationOnItsOwnClock)
{
    struct Case {
        int32_t seconds, microseconds;
    } cases[] = {{0, 0}, {0, 1500}, {0, 20000}, {0, 999999}};
    for (const Case &c : cases) {
        int32_t s0, us0, s1, us1;
        kova_clock(&s0, &us0);
        kova_sleep(c.seconds, c.microseconds);
        kova_clock(&s1, &us1);
        int64_t waited = ((int64_t)s1 - s0) * 1000000 + us1 - us0;
        // A wait of 1500 us can show as 1000 on the millisecond clock. No upper bound is checked,
        // because the scheduler may wake the thread late.
        EXPECT_GE(waited, (int64_t)c.seconds * 1000000 + c.microseconds - 1000) << c.microseconds;
    }
}

TEST(KovaMutex, IsRecursiveAndExcludesOtherThreads)
{
    KovaMutex *m = kova_mutex_new();
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(kova_mutex_lock(m), 1);
    // The second lock by the same thread must return at once, and each lock needs its own unlock;
    // one left over would block the workers below for good.
    ASSERT_EQ(kova_mutex_lock(m), 1);
    kova_mutex_unlock(m);
    kova_mutex_unlock(m);

    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; i++) {
                kova_mutex_lock(m);
                // Read and write are separate steps on a plain long, so two threads inside at once
                // could lose an increment and end below 4 * 20000.
                long seen = counter;
                counter = seen + 1;
                kova_mutex_unlock(m);
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(counter, 80000);
    kova_mutex_free(m);
}

TEST(KovaGrowArray, DoublesWhenFullAndKeepsContents)
{
    GrowArray a = {malloc(16 * sizeof(int32_t)), 16, 0, (int32_t)sizeof(int32_t)};
    for (int32_t i = 0; i < 16; i++)
        ASSERT_EQ(kova_grow_array_append(&a, &i), 1);
    // Filling the last free place does not grow the array; the next append does.
    EXPECT_EQ(a.capacity, 16);
    int32_t value = 1234;
    ASSERT_EQ(kova_grow_array_append(&a, &value), 1);
    EXPECT_EQ(a.capacity, 32);
    EXPECT_EQ(a.count, 17);
    // A null source appends a zeroed element, seen below as items[17].
    ASSERT_EQ(kova_grow_array_append(&a, nullptr), 1);
    // Fetched only after the appends, because growth may move the block.
    const int32_t *items = (const int32_t *)a.items;
    for (int32_t i = 0; i < 16; i++)
        EXPECT_EQ(items[i], i);
    EXPECT_EQ(items[16], 1234);
    EXPECT_EQ(items[17], 0);
    free(a.items);
}

TEST(KovaGrowArray, GrowthPastTheCountRangeDropsTheElement)
{
    // Doubling this count would pass the int32 range; nothing may be touched.
    int32_t count = INT32_MAX / 2 + 1;
    int32_t sentinel = 0;
    // Count equals capacity, so the append has to grow: 2^30 doubled is 2^31, one past INT32_MAX.
    // The storage is a single local integer, which cannot be reallocated and has no room for a
    // write past it.
    GrowArray a = {&sentinel, count, count, 4};
    EXPECT_EQ(kova_grow_array_append(&a, nullptr), 0);
    EXPECT_EQ(a.items, &sentinel);
    EXPECT_EQ(a.count, count);
    EXPECT_EQ(a.capacity, count);
}

TEST_F(KovaBase, MessageBoxWritesToStandardErrorAndCutsLongText)
{
    // With neither display variable set the message goes to standard error. The fixture has also
    // removed the messagebox option.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(kova_message_box("Problem starting Ruttmark", "Can't find game data\n"), 1);
    std::string long_text(2000, 'x');
    kova_message_box("Error", "%s", long_text.c_str());
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("Problem starting Ruttmark: Can't find game data\n"), 0u);
    // Of 2000 characters 1023 remain, followed by a newline that the text itself did not have.
    EXPECT_NE(err.find("Error: " + std::string(1023, 'x') + "\n"), std::string::npos);
    EXPECT_EQ(err.find(std::string(1024, 'x')), std::string::npos);
}

} // namespace
