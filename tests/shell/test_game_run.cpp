// The game as a program: on generated sample data with a home of its own it opens its window,
// runs its frame loop until SIGTERM and shuts down in order, keeping its settings for the next
// run; without data, without tracks or with a bad option it ends at once with the status and
// message for each.
#include "tests/platform/test_display.h"
#include "tests/shell/game_run.h"
#include "tests/support/test_files.h"
#include "tools/sample_data.h"

#include <gtest/gtest.h>

#include <ctype.h>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// "[h:mm:ss.cc] " at the start of a line.
bool stamped(const std::string &line)
{
    const char *shape = "[0:00:00.00] ";
    size_t i = 1, hours = 0;
    while (i < line.size() && isdigit((unsigned char)line[i]))
        i++, hours++;
    if (line.empty() || line[0] != '[' || hours == 0)
        return false;
    for (const char *p = shape + 2; *p; p++, i++)
        if (i >= line.size() || (*p == '0' ? !isdigit((unsigned char)line[i]) : line[i] != *p))
            return false;
    return true;
}

TEST_F(GameRun, RunsOnTheSampleDataUntilSigtermThenShutsDownInOrder)
{
    if (!test_display_private())
        GTEST_SKIP() << "no virtual display";
    ASSERT_TRUE(sample_write_all(data.c_str()));
    fs::create_directories(home);
    write_text_file(home + "config", "video_mode=Windowed\nyres=360\n");

    start({"--width", "800", "--debug"});
    ASSERT_TRUE(wait_for_log("GL_EXTENSIONS: ")) << errors();
    usleep(300000); // some frames of the loop
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(wait_exit(), 0) << errors();

    std::string text = log();
    std::istringstream lines(text);
    std::string line;
    int stamped_lines = 0;
    while (std::getline(lines, line))
        if (!line.empty()) {
            EXPECT_TRUE(stamped(line)) << line;
            stamped_lines++;
        }
    EXPECT_GT(stamped_lines, 5);
    EXPECT_NE(text.find("rabbithill -> Rabbit Hill\n"), std::string::npos);
    size_t gl = text.find("GL_VENDOR: ");
    size_t freeing = text.find("] Deallocating bikes\n");
    size_t freed = text.find("] Finished deallocating bikes\n");
    size_t closed = text.find("Deleting OpenGL context");
    ASSERT_NE(freeing, std::string::npos);
    EXPECT_LT(gl, freeing);
    EXPECT_LT(freeing, freed);
    EXPECT_LT(freed, closed);
    EXPECT_NE(closed, std::string::npos);

    // The option and the config file both reach the window, and the file keeps what it showed.
    std::string config = read_text_file(home + "config");
    EXPECT_NE(config.find("xres=800\n"), std::string::npos) << config;
    EXPECT_NE(config.find("yres=360\n"), std::string::npos) << config;
    EXPECT_NE(config.find("video_mode=Windowed\n"), std::string::npos) << config;

    // A hand-edited file survives the next run: what fits is taken and written back in full.
    auto edit = [&config](const std::string &from, const std::string &to) {
        size_t at = config.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        config.replace(at, from.size(), to);
    };
    edit("\nfov=110.000000\n", "\nfov=500\n");
    edit("\nname=Rider\n", "\nname=Tester\n");
    edit("\nbike=av250(2009)\n", "\nbike=bk250f\n");
    write_text_file(home + "config", config + "future_key=1\n");
    fs::remove(home + "lastlog.txt");
    start({});
    ASSERT_TRUE(wait_for_log("GL_EXTENSIONS: ")) << errors();
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(wait_exit(), 0) << errors();
    config = read_text_file(home + "config");
    for (const char *entry : {"xres=800\n", "\nfov=170.000000\n", "\nname=Tester\n",
                              "\nbike=bk250f(2008)\n", "\nscreenshot_key=(k)s\n"})
        EXPECT_NE(config.find(entry), std::string::npos) << entry << config;
    EXPECT_EQ(config.find("future_key"), std::string::npos);
}

TEST_F(GameRun, WithoutGameDataSaysSoAndEndsWithZero)
{
    EXPECT_EQ(run({}), 0);
    EXPECT_NE(errors().find("Can't find game data"), std::string::npos) << errors();
    EXPECT_FALSE(fs::exists(home + "config"));
    // It names the folders searched and the variable that points at the data.
    for (const std::string &part : {"  " + home + "\n", "  " + data + "/\n",
                                    "RK_HOME is \"" + data + "\""})
        EXPECT_NE(errors().find(part), std::string::npos) << part << "\n" << errors();
    EXPECT_NE(log().find("RK_HOME is"), std::string::npos);
}

// What the command line names but the game cannot find or use is said in the log, and the run
// goes on with what it had, keeping its config file true.
TEST_F(GameRun, NamesInTheLogWhatItCannotFindOrRefuses)
{
    if (!test_display_private())
        GTEST_SKIP() << "no virtual display";
    ASSERT_TRUE(sample_write_all(data.c_str()));
    struct Case {
        std::vector<std::string> args;
        const char *logged;
    };
    const Case cases[] = {
        {{"--track", "nosuch"}, "] No track \"nosuch\"; starting \"rabbithill\"\n"},
        {{"--track=../../etc"}, "] No track \"../../etc\"; starting \"rabbithill\"\n"},
        {{"nosuch.rkdemo"}, "] Can't find demo nosuch.rkdemo\n"},
        {{"--width", "-100", "--height", "-50", "--depth", "99999"},
         "] Refused --height -50: a window side runs from 64 to 16384\n"},
        // A frame meant to last for ages still ends at SIGTERM, through the shut-down.
        {{"--lock-fps", "1e-30"}, "GL_EXTENSIONS: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        fs::remove_all(home);
        fs::create_directories(home);
        write_text_file(home + "config", "video_mode=Windowed\nxres=320\nyres=240\n");
        start(c.args);
        ASSERT_TRUE(wait_for_log("GL_EXTENSIONS: ")) << errors();
        EXPECT_TRUE(wait_for_log(c.logged)) << log();
        usleep(200000); // some frames of the loop
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        EXPECT_EQ(wait_exit(), 0) << errors();
        std::string config = read_text_file(home + "config");
        EXPECT_NE(config.find("xres=320\nyres=240\n"), std::string::npos) << config;
    }
}

// A display that goes away under the game, or a window another client destroys, ends the run
// through the steps that need no window: the config file is written and the log says so.
TEST_F(GameRun, LostDisplayOrWindowWritesTheConfigAndEnds)
{
    ASSERT_TRUE(sample_write_all(data.c_str()));
    for (bool whole_display : {false, true}) {
        SCOPED_TRACE(whole_display ? "display stopped" : "window destroyed");
        if (!test_display_private())
            GTEST_SKIP() << "no virtual display";
        fs::remove_all(home);
        fs::create_directories(home);
        write_text_file(home + "config", "video_mode=Windowed\nxres=320\nyres=240\n");
        start({"--track", "rabbithill"});
        ASSERT_TRUE(wait_for_log("GL_EXTENSIONS: ")) << errors();
        usleep(300000);
        if (whole_display)
            test_display_private_stop();
        else
            ASSERT_EQ(test_display_run("xdotool search --name Ruttmark windowclose"), 0);
        EXPECT_EQ(wait_exit(), 1) << errors();
        std::string text = log();
        const char *why = whole_display ? "] Lost the connection to the display\n"
                                        : "] The window was closed\n";
        EXPECT_NE(text.find(why), std::string::npos) << text;
        EXPECT_NE(text.find("] Shut down without the window\n"), std::string::npos) << text;
        std::string config = read_text_file(home + "config");
        EXPECT_NE(config.find("xres=320\nyres=240\n"), std::string::npos) << config;
        EXPECT_NE(config.find("\nfov="), std::string::npos) << "written in full: " << config;
        if (!whole_display)
            test_display_private_stop();
    }
}

// When the window cannot open, the run ends with 1 and says why.
TEST_F(GameRun, WithoutAWindowSaysWhyAndEndsWithOne)
{
    ASSERT_TRUE(sample_write_all(data.c_str()));
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    int status = run({});
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(status, 1);
    EXPECT_NE(errors().find("Problem starting Ruttmark: Can't open the game's window: "),
              std::string::npos)
        << errors();
    EXPECT_FALSE(fs::exists(home + "config"));
}

TEST_F(GameRun, WithoutTracksEndsWithOne)
{
    ASSERT_TRUE(sample_write_check_archive(data.c_str()));
    EXPECT_EQ(run({}), 1);
    EXPECT_NE(errors().find("No tracks found\n"), std::string::npos) << errors();
    EXPECT_FALSE(fs::exists(home + "config"));
}

TEST_F(GameRun, BadOptionEndsWithOneBeforeAnythingStarts)
{
    ASSERT_TRUE(sample_write_all(data.c_str()));
    EXPECT_EQ(run({"--nonsense"}), 1);
    EXPECT_EQ(errors(), "bad option '--nonsense'\n");
    EXPECT_FALSE(fs::exists(home + "config"));
    EXPECT_EQ(log().find("Creating window"), std::string::npos);
}

} // namespace
