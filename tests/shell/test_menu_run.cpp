// The menus as a player uses them: the game runs on generated sample data under a virtual
// display of its own, and xdotool types at its window. From the main menu a New Race starts on
// "rabbithill" with the player on gate 20, a Time Trial starts, a race recorded with Record Demo
// plays back from the Playback Race screen, the sample points series is listed and its first
// event starts, the Chat key opens the console and its commands run, a key captured on Customize
// Controls is kept, and the quit screen (Esc, the Quit item, enter, a further key) ends the game
// with its orderly shut-down.
#include "tests/platform/test_display.h"
#include "tests/shell/game_run.h"
#include "tests/support/test_files.h"
#include "tools/sample_data.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string>

namespace {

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

// "N N N N N 6 \n" with each N from 1 to 5: five robots placed, the player not classified.
bool robots_placed_player_not(const std::string &standings)
{
    if (standings.size() != 13 || standings.compare(10, 3, "6 \n") != 0)
        return false;
    for (int i = 0; i < 5; i++)
        if (standings[2 * i] < '1' || standings[2 * i] > '5' || standings[2 * i + 1] != ' ')
            return false;
    return true;
}

// The waits follow the game, never the clock: with --debug it logs each menu screen (and the
// return to the game) as the first frame shows it, and the keys typed after that line reach
// it. A sanitizer build on a busy machine may take seconds a frame and still passes.
class MenuRun : public GameRun {
protected:
    void SetUp() override
    {
        GameRun::SetUp();
        if (!test_display_private())
            GTEST_SKIP() << "no virtual display";
        ASSERT_TRUE(sample_write_all(data.c_str()));
        std::filesystem::create_directories(home);
        write_text_file(home + "config", "video_mode=Windowed\nxres=480\nyres=360\n");
    }

    static int screens_shown(const std::string &text)
    {
        int n = 0;
        for (size_t at = text.find("] Menu screen "); at != std::string::npos;
             at = text.find("] Menu screen ", at + 1))
            n++;
        return n;
    }

    // Waits until the game shows a screen after the first `seen` ones; 0 when it ended or hung.
    int wait_for_screen(int seen)
    {
        return wait_until([&] { return screens_shown(log()) > seen; });
    }

    // The main menu on screen, ready for keys.
    void wait_for_main_menu()
    {
        ASSERT_TRUE(wait_for_screen(0)) << errors();
        ASSERT_NE(log().find("] Menu screen 0 shown\n"), std::string::npos) << log();
    }

    // Keys by X name. A screen that has just opened ignores the rest of its frame's keys, so
    // after each group before a "|", which opens a screen, the next waits for it to show, as a
    // player looks before typing on.
    void keys(const std::string &names)
    {
        size_t from = 0;
        for (;;) {
            size_t bar = names.find('|', from);
            std::string group = names.substr(from, bar == std::string::npos ? bar : bar - from);
            int seen = screens_shown(log());
            ASSERT_EQ(test_display_run(("xdotool key --delay 100 " + group).c_str()), 0) << group;
            if (bar == std::string::npos)
                return;
            ASSERT_TRUE(wait_for_screen(seen)) << group << "\n" << log();
            from = bar + 1;
        }
    }

    // Holds the throttle until the rider view's eye has gone further than distance from where it
    // was first printed.
    void ride(float distance)
    {
        ASSERT_EQ(test_display_run("xdotool keydown x"), 0);
        for (int waited = 0; waited < GAME_WAIT_LIMIT_MS; waited += 10) {
            if (eye_travel(read_text_file(output_path)) > distance)
                break;
            usleep(10000);
        }
        ASSERT_EQ(test_display_run("xdotool keyup x"), 0);
    }

    // From anywhere in the game: the main menu, its last item, enter and one more key.
    void quit_through_the_quit_screen()
    {
        int seen = screens_shown(log());
        keys("Escape | Down Down Down Down Down Down Down Down Return");
        ASSERT_TRUE(wait_for_screen(seen + 1)) << "the quit screen\n" << log();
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
    wait_for_main_menu();
    int seen = screens_shown(log());
    keys("Return | Down Return"); // New Race, Start
    ASSERT_TRUE(wait_for_log("New race on rabbithill: the player at gate 20\n")) << log();
    ASSERT_TRUE(wait_for_screen(seen + 1)) << "back in the game\n" << log();
    // Ride: throttle held, then back to the menus.
    ASSERT_EQ(test_display_run("xdotool keydown x sleep 1 keyup x"), 0);
    quit_through_the_quit_screen();
}

TEST_F(MenuRun, TimeTrialFromTheMainMenuStartsOnTheDefaultTrackAndTheThrottleRidesIt)
{
    output_path = dir.path + "/poses.txt";
    start({"--debug", "--print-orientation"});
    wait_for_main_menu();
    int seen = screens_shown(log());
    keys("Down Down Down Return | Down Return"); // Time Trial, Start
    ASSERT_TRUE(wait_for_log("Time trial on rabbithill\n")) << log();
    ASSERT_TRUE(wait_for_screen(seen + 1)) << "back in the game\n" << log();
    ride(10.0f);
    quit_through_the_quit_screen();
    EXPECT_GT(eye_travel(read_text_file(output_path)), 10.0f) << "the throttle rides the bike";
}

// Record Demo on for a New Race, ride, quit; the next run lists the recording on the Playback
// Race screen and plays it with its riders.
TEST_F(MenuRun, RecordedRaceIsPlayedBackFromThePlaybackRaceScreen)
{
    start({"--debug"});
    wait_for_main_menu();
    int seen = screens_shown(log());
    keys("Return | Down Down Down Right Up Up Return"); // New Race, Record Demo Yes, Start
    ASSERT_TRUE(wait_for_log("New race on rabbithill: the player at gate 20\n")) << log();
    ASSERT_TRUE(wait_for_screen(seen + 1)) << "back in the game\n" << log();
    ASSERT_EQ(test_display_run("xdotool keydown x sleep 1 keyup x"), 0);
    quit_through_the_quit_screen();
    ASSERT_GT(std::filesystem::file_size(home + "demos/default.rkdemo"), 0u);

    std::filesystem::remove(home + "lastlog.txt");
    start({"--debug"});
    wait_for_main_menu();
    seen = screens_shown(log());
    keys("Down Return | Down Down Down Return"); // Playback Race, the first demo
    ASSERT_TRUE(wait_for_log("Playing @demos/default.rkdemo on rabbithill: 6 recorded riders\n"))
        << log();
    ASSERT_TRUE(wait_for_screen(seen + 1)) << "back in the game\n" << log();
    quit_through_the_quit_screen();
}

// In the game the Chat key opens the console; a command typed there runs on Enter, and Esc
// closes it again.
TEST_F(MenuRun, TheChatKeyOpensTheConsoleWhereCommandsRun)
{
    start({"--debug"});
    wait_for_main_menu();
    int seen = screens_shown(log());
    keys("Return | Down Return"); // New Race, Start
    ASSERT_TRUE(wait_for_log("New race on rabbithill: the player at gate 20\n")) << log();
    ASSERT_TRUE(wait_for_screen(seen + 1)) << "back in the game\n" << log();
    keys("t | slash t o g g l e s p y Return");
    ASSERT_TRUE(wait_for_log("] Spy mode ON\n")) << log();
    seen = screens_shown(log());
    keys("Escape");
    ASSERT_TRUE(wait_for_screen(seen)) << "the console closed\n" << log();
    quit_through_the_quit_screen();
}

// Customize Controls from the main menu: Enter on the Throttle row waits for a key, the next
// key pressed becomes the throttle, and the config written at the end keeps it.
TEST_F(MenuRun, AKeyCapturedOnCustomizeControlsIsInTheConfigAtExit)
{
    start({"--debug"});
    wait_for_main_menu();
    int seen = screens_shown(log());
    keys("Down Down Down Down Down Down Down Return | Down Return q Escape");
    ASSERT_TRUE(wait_for_screen(seen + 1)) << "Esc goes back to the game\n" << log();
    quit_through_the_quit_screen();
    std::string config = read_text_file(home + "config");
    // The platform names letter keys in capitals; the names match without case.
    EXPECT_NE(config.find("\nthrottle_key=(k)Q\n"), std::string::npos) << config;
}

// The sample series is the Points Series screen's only entry; its event screen starts the first
// event, and quitting before the finish records the player as not classified.
TEST_F(MenuRun, TheSampleSeriesIsListedAndItsFirstEventStarts)
{
    start({"--debug"});
    wait_for_main_menu();
    EXPECT_NE(log().find("] series rabbithill_cup.series (Rabbit Hill Cup)\n"), std::string::npos)
        << log();
    // Points Series, the first entry, Enter Next Event.
    int seen = screens_shown(log());
    keys("Down Down Return | Down Return | Down Return");
    ASSERT_TRUE(wait_for_log("Series event Opening Moto on rabbithill\n")) << log();
    ASSERT_TRUE(wait_for_screen(seen + 2)) << "in the game\n" << log();
    quit_through_the_quit_screen();
    std::string standings = read_text_file(home + "rabbithill_cup.series_standings");
    EXPECT_TRUE(robots_placed_player_not(standings))
        << "one event: five robots placed, the player not classified: " << standings;
}

} // namespace
