// The menus as a player uses them: the game runs on generated sample data under a virtual
// display of its own, and xdotool types at its window. From the main menu a New Race starts on
// "rabbithill" with the player on gate 20, a Time Trial starts, a race recorded with Record Demo
// plays back from the Playback Race screen, the sample points series is listed and its first
// event starts, the Chat key opens the console and its commands run, and the quit screen (Esc, the Quit item, enter, a
// further key) ends the game with its orderly shut-down.
#include "tests/platform/test_display.h"
#include "tests/shell/game_run.h"
#include "tests/support/test_files.h"
#include "tools/sample_data.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <regex>
#include <string>

namespace {

const useconds_t FRAME_WAIT_US = 1000000; // longer than any frame of the game on llvmpipe

class MenuRun : public GameRun {
protected:
    void SetUp() override
    {
        GameRun::SetUp();
        ASSERT_TRUE(test_display_private());
        ASSERT_TRUE(sample_write_all(data.c_str()));
        std::filesystem::create_directories(home);
        write_text_file(home + "config", "video_mode=Windowed\nxres=480\nyres=360\n");
    }

    // Keys by X name. A screen that has just opened ignores the rest of its frame's keys, so
    // every "|" waits long enough for a frame to end, as a player would look before typing on.
    static void keys(const std::string &names)
    {
        size_t from = 0;
        for (;;) {
            size_t bar = names.find('|', from);
            std::string group = names.substr(from, bar == std::string::npos ? bar : bar - from);
            ASSERT_EQ(test_display_run(("xdotool key --delay 100 " + group).c_str()), 0) << group;
            if (bar == std::string::npos)
                return;
            usleep(FRAME_WAIT_US);
            from = bar + 1;
        }
    }

    // From anywhere in the game: the main menu, its last item, enter and one more key.
    void quit_through_the_quit_screen()
    {
        keys("Escape | Down Down Down Down Down Down Down Down Return");
        usleep(FRAME_WAIT_US);
        ASSERT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the press that chose Quit did not quit";
        keys("space");
        EXPECT_EQ(wait_exit(), 0) << errors();
        std::string text = log();
        size_t freeing = text.find("] Deallocating bikes\n", text.find("GL_EXTENSIONS: "));
        size_t closed = text.find("Deleting OpenGL context");
        EXPECT_NE(freeing, std::string::npos) << text;
        EXPECT_LT(freeing, closed);
        EXPECT_NE(closed, std::string::npos);
        EXPECT_NE(read_text_file(home + "config").find("xres=480\n"), std::string::npos)
            << "the settings were written at the end";
    }
};

TEST_F(MenuRun, NewRaceFromTheMainMenuPutsThePlayerOnGate20ThenQuitEndsTheGame)
{
    start({"--debug"});
    ASSERT_TRUE(wait_for_log("GL_EXTENSIONS: ")) << errors();
    keys("Return | Down Return"); // New Race, Start
    ASSERT_TRUE(wait_for_log("New race on rabbithill: the player at gate 20\n")) << log();
    // Ride: throttle held, then back to the menus.
    ASSERT_EQ(test_display_run("xdotool keydown x sleep 1 keyup x"), 0);
    quit_through_the_quit_screen();
}

// How far the rider view's eye got from where it first was, over every pose the game printed.
float eye_travel(const std::string &output)
{
    float x0 = 0, z0 = 0, most = 0;
    bool first = true;
    for (size_t at = output.find("t="); at != std::string::npos; at = output.find("\nt=", at + 1)) {
        float t, x, y, z;
        if (sscanf(output.c_str() + at + (output[at] == '\n'), "t=%f p0=%f p1=%f p2=%f", &t, &x, &y,
                   &z) != 4)
            continue;
        if (first)
            x0 = x, z0 = z, first = false;
        most = fmaxf(most, hypotf(x - x0, z - z0));
    }
    return most;
}

TEST_F(MenuRun, TimeTrialFromTheMainMenuStartsOnTheDefaultTrackAndTheThrottleRidesIt)
{
    output_path = dir.path + "/poses.txt";
    start({"--debug", "--print-orientation"});
    ASSERT_TRUE(wait_for_log("GL_EXTENSIONS: ")) << errors();
    keys("Down Down Down Return | Down Return"); // Time Trial, Start
    ASSERT_TRUE(wait_for_log("Time trial on rabbithill\n")) << log();
    usleep(FRAME_WAIT_US);
    ASSERT_EQ(test_display_run("xdotool keydown x sleep 2 keyup x"), 0);
    quit_through_the_quit_screen();
    EXPECT_GT(eye_travel(read_text_file(output_path)), 10.0f) << "two seconds on the throttle";
}

// Record Demo on for a New Race, ride, quit; the next run lists the recording on the Playback
// Race screen and plays it with its riders.
TEST_F(MenuRun, RecordedRaceIsPlayedBackFromThePlaybackRaceScreen)
{
    start({"--debug"});
    ASSERT_TRUE(wait_for_log("GL_EXTENSIONS: ")) << errors();
    keys("Return | Down Down Down Right Up Up Return"); // New Race, Record Demo Yes, Start
    ASSERT_TRUE(wait_for_log("New race on rabbithill: the player at gate 20\n")) << log();
    ASSERT_EQ(test_display_run("xdotool keydown x sleep 1 keyup x"), 0);
    quit_through_the_quit_screen();
    ASSERT_GT(std::filesystem::file_size(home + "demos/default.rkdemo"), 0u);

    std::filesystem::remove(home + "lastlog.txt");
    start({"--debug"});
    ASSERT_TRUE(wait_for_log("GL_EXTENSIONS: ")) << errors();
    keys("Down Return | Down Down Down Return"); // Playback Race, the first demo
    ASSERT_TRUE(wait_for_log("Playing @demos/default.rkdemo on rabbithill: 6 recorded riders\n"))
        << log();
    quit_through_the_quit_screen();
}

// In the game the Chat key opens the console; a command typed there runs on Enter, and Esc
// closes it again.
TEST_F(MenuRun, TheChatKeyOpensTheConsoleWhereCommandsRun)
{
    start({"--debug"});
    ASSERT_TRUE(wait_for_log("GL_EXTENSIONS: ")) << errors();
    keys("Return | Down Return"); // New Race, Start
    ASSERT_TRUE(wait_for_log("New race on rabbithill: the player at gate 20\n")) << log();
    keys("t | slash t o g g l e s p y Return");
    ASSERT_TRUE(wait_for_log("] Spy mode ON\n")) << log();
    keys("Escape");
    usleep(FRAME_WAIT_US);
    quit_through_the_quit_screen();
}

// The sample series is the Points Series screen's only entry; its event screen starts the first
// event, and quitting before the finish records the player as not classified.
TEST_F(MenuRun, TheSampleSeriesIsListedAndItsFirstEventStarts)
{
    start({"--debug"});
    ASSERT_TRUE(wait_for_log("GL_EXTENSIONS: ")) << errors();
    EXPECT_NE(log().find("] series rabbithill_cup.series (Rabbit Hill Cup)\n"), std::string::npos)
        << log();
    // Points Series, the first entry, Enter Next Event.
    keys("Down Down Return | Down Return | Down Return");
    ASSERT_TRUE(wait_for_log("Series event Opening Moto on rabbithill\n")) << log();
    quit_through_the_quit_screen();
    std::string standings = read_text_file(home + "rabbithill_cup.series_standings");
    EXPECT_TRUE(std::regex_match(standings, std::regex("([1-5] ){5}6 \n")))
        << "one event: five robots placed, the player not classified: " << standings;
}

} // namespace
