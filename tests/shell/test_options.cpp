// Command-line options: matching, values and their ranges, and the errors that end the run.
#include "editor/editor.h"
#include "net/net_client.h"
#include "net/net_reliable.h"
#include "race/demo.h"
#include "services/util/message.h"
#include "services/util/render_params.h"
#include "shell/hud.h"
#include "shell/menu.h"
#include "shell/options.h"
#include "shell/settings.h"
#include "world/physics_threads.h"
#include "world/track_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds made-up command lines to options_parse and option_match, then checks the result, the text
// on stderr and the globals written. The parse() helper builds an argv, captures stderr around one
// options_parse call and returns both outcomes in a Parsed, while the OptionMatch tests step an
// ArgCursor by hand. The option values are globals that outlive a case, so the table-driven tests
// set those they depend on before each parse.
struct Parsed {
    OptionsResult result;
    std::string errors;
};

// Parses args as the game's command line after the program name; std::vector keeps the texts.
Parsed parse(std::vector<std::string> &args)
{
    // The pointers lead into the strings of args, which is why args comes by reference: with a
    // by-value copy, an option that kept its pointer would point at freed text once this returns.
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    // The closing null stands where main's argv has one and is not counted in the cursor's
    // remaining.
    argv.push_back(nullptr);
    ArgCursor cursor = {(int)args.size(), argv.data(), 0};
    // Capture has to start before the parse, and the result goes into a local first so that the
    // parse is finished when the captured text is fetched.
    testing::internal::CaptureStderr();
    OptionsResult result = options_parse(&cursor);
    return {result, testing::internal::GetCapturedStderr()};
}

TEST(OptionMatch, FlagsMatchExactlyAndValuesComeEitherWay)
{
    // Arrays rather than literals, because argv holds pointers to writable char.
    char a0[] = "--warp=1", a1[] = "--width=800", a2[] = "--height", a3[] = "600", a4[] = "--track";
    char *argv[] = {a0, a1, a2, a3, a4, nullptr};
    ArgCursor cursor = {5, argv, 0};
    const char *value = "unset";

    EXPECT_EQ(option_match(&cursor, "--warp", nullptr), 0); // a flag with a value is no flag
    // A failed match leaves the cursor in place, so the test steps over --warp=1 itself. A
    // successful one moves past the option and its value: remaining goes 4, 3, 1, 0 from here on.
    cursor.next++, cursor.remaining--;
    ASSERT_EQ(option_match(&cursor, "--width", &value), 1);
    EXPECT_STREQ(value, "800");
    ASSERT_EQ(option_match(&cursor, "--height", &value), 1);
    EXPECT_STREQ(value, "600");
    EXPECT_EQ(option_match(&cursor, "--tracks", &value), 0);
    // The match still returns 1 when the value is missing, so a caller has to check value for null
    // before using it.
    ASSERT_EQ(option_match(&cursor, "--track", &value), 1); // the last argument: no value
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(cursor.remaining, 0);
}

TEST(OptionMatch, DoubleDashEndsOptionsOnlyForValueOptions)
{
    char a0[] = "--", a1[] = "--warp";
    char *argv[] = {a0, a1, nullptr};
    ArgCursor cursor = {2, argv, 0};
    const char *value;
    EXPECT_EQ(option_match(&cursor, "--", nullptr), 1); // a flag compares the text only
    // The match above consumed the "--", so the cursor starts again. Asked for a value option, the
    // same "--" gives no match but is stepped over, remaining going from 2 to 1, and sets
    // options_ended. After that even the flag --warp no longer matches.
    cursor = {2, argv, 0};
    EXPECT_EQ(option_match(&cursor, "--depth", &value), 0);
    EXPECT_EQ(cursor.options_ended, 1);
    EXPECT_EQ(cursor.remaining, 1);
    EXPECT_EQ(option_match(&cursor, "--warp", nullptr), 0);
}

TEST(Options, ErrorsEndTheRunWithTheirMessages)
{
    struct Case {
        std::vector<std::string> args;
        OptionsResult result;
        const char *errors;
    };
    // The errors here are the whole stderr text, compared exactly. A message alone does not mean
    // failure: --bikes prints one and the run still goes on.
    std::vector<Case> cases = {
        {{"--nonsense"}, OPTIONS_EXIT_ERROR, "bad option '--nonsense'\n"},
        {{"-x"}, OPTIONS_EXIT_ERROR, "bad option '-x'\n"},
        {{"--warp=1"}, OPTIONS_EXIT_ERROR, "bad option '--warp=1'\n"},
        {{"a.rkdemo", "b.rkdemo"}, OPTIONS_EXIT_ERROR, "Too many files!\n"},
        {{"--", "-a", "-b"}, OPTIONS_EXIT_ERROR, "Too many files!\n"},
        {{"--lod-scale", "abc"}, OPTIONS_EXIT_ERROR, "Bad arg for --lod-scale\n"},
        {{"--fake-loss=x"}, OPTIONS_EXIT_ERROR, "Bad arg for --fake-loss\n"},
        {{"--lock-fps"}, OPTIONS_EXIT_ERROR, "Bad arg for --lock-fps\n"},
        {{"--chase-center", "1,2"}, OPTIONS_EXIT_ERROR, "Bad arg for --chase-center\n"},
        {{"--bikes", "3", "--debug"}, OPTIONS_RUN, "--bikes doesn't do anything anymore\n"},
        {{"--"}, OPTIONS_RUN, ""},
        {{"--width", "wide", "--depth"}, OPTIONS_RUN, ""}, // unchecked and atoi values go on
        {{"--track"}, OPTIONS_RUN, ""},
    };
    for (Case &c : cases) {
        // Clears the file name an earlier case may have left, so each case starts with no file
        // given.
        demo_play_name = nullptr;
        Parsed parsed = parse(c.args);
        EXPECT_EQ(parsed.result, c.result) << c.args[0];
        EXPECT_EQ(parsed.errors, c.errors) << c.args[0];
    }
}

TEST(Options, ValuesAreStoredClampedAndOverrideEarlierOnes)
{
    xres = 640;
    // Most numbers lie outside their range on purpose, to show the limit they end at: 5000 becomes
    // 1000 for --roostfrequency, 0 becomes 1 for --physics-threads. After the bare "--", -demo is
    // taken as a file name despite its dash.
    std::vector<std::string> args = {
        "--width=800", "--height", "600", "--texture-detail", "9", "--ground-texture-detail", "-3",
        "--roostfrequency", "5000", "--erode", "2.5", "--detail", "0.5", "--lod-scale", "0",
        "--lod-bias", "-7", "--max-detail-distance", "10", "--fake-lag", "2500", "--fake-loss", "150",
        "--physics-threads", "0", "--lock-fps", "30", "--rotate-lineup", "-3", "--chase-center", "1,2.5,-3", "--depth", "24",
        "--draw-fps", "1", "--connect", "ruttmark:host:19801", "--password", "pw", "--track", "hill",
        "--super-debug", "--nolearn", "--practice", "--fugly", "--novertexarrays", "--nosound",
        "--warp", "--record-video", "--editor", "--hidden-pause", "--hidden-hud", "--accurate-skip",
        "--glfinish", "--", "-demo"};
    Parsed parsed = parse(args);
    ASSERT_EQ(parsed.result, OPTIONS_RUN) << parsed.errors;
    EXPECT_EQ(xres, 800);
    EXPECT_EQ(yres, 600);
    EXPECT_EQ(texture_detail, 4);
    EXPECT_EQ(ground_texture_detail, 0); // the later option wins
    EXPECT_EQ(roost_frequency, 1000);
    EXPECT_FLOAT_EQ(roost_erode, 1.0f);
    EXPECT_FLOAT_EQ(ground_detail, 0.5f);
    EXPECT_FLOAT_EQ(lod_scale, 0.000001f);
    EXPECT_FLOAT_EQ(lod_bias, -7.0f);
    EXPECT_FLOAT_EQ(max_detail_distance[1], 15.0f);
    EXPECT_DOUBLE_EQ(fake_lag, 1.0);
    EXPECT_EQ(fake_loss, 100);
    EXPECT_EQ(physics_threads, 1);
    EXPECT_FLOAT_EQ(shell_options.lock_fps, 30.0f);
    EXPECT_EQ(rotate_lineup, -3);
    EXPECT_FLOAT_EQ(shell_options.chase_center[1], 2.5f);
    EXPECT_FLOAT_EQ(shell_options.chase_center[2], -3.0f);
    EXPECT_EQ(shell_options.window_depth, 24);
    EXPECT_EQ(draw_fps, 1);
    EXPECT_STREQ(net_server_name, "host:19801");
    EXPECT_STREQ(net_password, "pw");
    EXPECT_STREQ(track_dir, "hill");
    EXPECT_EQ(debug_level, 2);
    EXPECT_EQ(learn_lines, 0);
    EXPECT_EQ(tester_robots, 1);
    // Each of these is a 0 or 1 switch, so the sum is 4 only when all four options took effect.
    EXPECT_EQ(flat_shading + no_vertex_arrays + shell_options.nosound + shell_options.warp, 4);
    EXPECT_EQ(shell_options.record_video + editor_enabled + shell_options.gl_finish + accurate_skip, 4);
    EXPECT_EQ(shell_options.show_pause_text + shell_options.show_hud, 0);
    EXPECT_STREQ(demo_play_name, "-demo");
}

TEST(Options, WindowSizesAndDepthsThatCannotWorkAreRefusedKeepingThePreviousValue)
{
    struct Case {
        std::vector<std::string> args;
        int xres, yres, depth;
        const char *errors;
    };
    // Both ends of the side range are tried from either side: 63 and 16385 are refused, 64 and
    // 16384 accepted. Number reading stops at the first character that doesn't fit, so 800x passes
    // as 800 while 1e3 is read as 1 and refused.
    std::vector<Case> cases = {
        {{"--width", "-100", "--height", "-50"}, 640, 480, 16,
         "Refused --width -100: a window side runs from 64 to 16384\n"
         "Refused --height -50: a window side runs from 64 to 16384\n"},
        {{"--width=100000"}, 640, 480, 16, "Refused --width 100000: "},
        {{"--height", "63", "--width", "64"}, 64, 480, 16, "Refused --height 63: "},
        {{"--width", "16384", "--height=16385"}, 16384, 480, 16, "Refused --height 16385: "},
        {{"--depth", "99999"}, 640, 480, 16,
         "Refused --depth 99999: the colour depth is 15, 16, 24 or 32\n"},
        {{"--depth=-1"}, 640, 480, 16, "Refused --depth -1: "},
        {{"--depth", "0", "--depth", "32"}, 640, 480, 32, "Refused --depth 0: "},
        {{"--width", "1e3"}, 640, 480, 16, "Refused --width 1e3: "}, // "%d" reads a 1
        {{"--depth", "15", "--width", "800x"}, 800, 480, 15, ""},
    };
    for (Case &c : cases) {
        // A refused value must leave these as they are, so they are the expected numbers wherever
        // a case changes nothing.
        xres = 640, yres = 480, shell_options.window_depth = 16;
        Parsed parsed = parse(c.args);
        EXPECT_EQ(parsed.result, OPTIONS_RUN) << c.args[0];
        EXPECT_EQ(xres, c.xres) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(yres, c.yres) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(shell_options.window_depth, c.depth) << c.args[0] << " " << c.args[1];
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test and a case may give just the beginning of its message.
        EXPECT_EQ(parsed.errors.rfind(c.errors, 0), 0u) << parsed.errors;
        // An empty prefix matches any output, so a case that expects silence needs this exact
        // check.
        if (!*c.errors) {
            EXPECT_EQ(parsed.errors, "");
        }
    }
    // The last case leaves 800 by 480 at depth 15, which later tests in the same process would
    // otherwise inherit.
    xres = 640, yres = 480, shell_options.window_depth = 16;
}

TEST(Options, SecondValuesOfTheSameKind)
{
    // The lower limit of the lag, a server name without the ruttmark: prefix, which stays whole,
    // and an erode value inside its range, which is kept unclamped.
    std::vector<std::string> args = {"--fake-lag", "-5", "--connect=plain.example:1", "--erode=0.25"};
    ASSERT_EQ(parse(args).result, OPTIONS_RUN);
    EXPECT_DOUBLE_EQ(fake_lag, 0.0);
    EXPECT_STREQ(net_server_name, "plain.example:1");
    EXPECT_FLOAT_EQ(roost_erode, 0.25f);
}

} // namespace
