// The menus as a player uses them: the game runs on generated sample data under a virtual
// display of its own, and xdotool types at its window. From the main menu a New Race starts on
// "rabbithill" with the player on gate 20, a Time Trial starts, and the quit screen (Esc, the
// Quit item, enter, a further key) ends the game with its orderly shut-down.
#include "tests/platform/test_display.h"
#include "tests/shell/game_run.h"
#include "tests/support/test_files.h"
#include "tools/sample_data.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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

    // Keys by X name, far enough apart that each lands in a frame of its own.
    static void keys(const std::string &names)
    {
        ASSERT_EQ(test_display_run(("xdotool key --delay 150 " + names).c_str()), 0) << names;
    }

    // From anywhere in the game: the main menu, its last item, enter and one more key.
    void quit_through_the_quit_screen()
    {
        keys("Escape Down Down Down Down Down Down Down Down Return");
        usleep(300000);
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
    keys("Return Down Return"); // New Race, Start
    ASSERT_TRUE(wait_for_log("New race on rabbithill: the player at gate 20\n")) << log();
    // Ride: throttle held, then back to the menus.
    ASSERT_EQ(test_display_run("xdotool keydown x sleep 1 keyup x"), 0);
    quit_through_the_quit_screen();
}

TEST_F(MenuRun, TimeTrialFromTheMainMenuStartsOnTheDefaultTrack)
{
    start({"--debug"});
    ASSERT_TRUE(wait_for_log("GL_EXTENSIONS: ")) << errors();
    keys("Down Down Down Return Down Return"); // Time Trial, Start
    ASSERT_TRUE(wait_for_log("Time trial on rabbithill\n")) << log();
    quit_through_the_quit_screen();
}

} // namespace
