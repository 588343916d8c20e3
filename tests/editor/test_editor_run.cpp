// The editor in the running game: with "--editor", Tab from the rider view enters it on the
// loaded track, its keys and mouse buttons reach it, "s" saves the track and "p" exports it, Tab
// leaves it again, and the game ends in order with the track's editor state freed.
#include "tests/platform/test_display.h"
#include "tests/shell/game_run.h"
#include "tests/support/test_files.h"
#include "tools/sample_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class EditorRun : public GameRun {
protected:
    void SetUp() override
    {
        GameRun::SetUp();
        prepare_played_game();
    }
    // xdotool commands at the game's window; each "sleep 1" lets a frame end, as a player would
    // look before going on.
    static int xdotool(const std::string &commands)
    {
        return test_display_run(("xdotool " + commands).c_str());
    }
};

TEST_F(EditorRun, TabEntersTheEditorItsKeysReachItAndTabLeavesIt)
{
    start({"--debug", "--editor"});
    ASSERT_TRUE(wait_for_log("GL_EXTENSIONS: ")) << errors();
    // A New Race from the main menu, then Tab from the rider view into the editor. The keys wait
    // for the window to take them, and a screen just opened ignores the rest of its frame's keys.
    ASSERT_EQ(xdotool("search --sync --name Ruttmark windowfocus --sync"), 0);
    ASSERT_EQ(xdotool("sleep 1 key Return sleep 2 key Down sleep 1 key Return"), 0);
    ASSERT_TRUE(wait_for_log("New race on rabbithill")) << log();
    ASSERT_EQ(xdotool("sleep 1 key Tab sleep 1"), 0);
    // Zoom, Strength, a tool, a stroke on the map, a view drag, undo, and the save key.
    ASSERT_EQ(xdotool("key equal minus bracketright bracketleft 2 BackSpace u sleep 1 "
                      "mousemove 300 200 mousedown 1 sleep 0.5 mousemove 320 210 sleep 0.5 "
                      "mouseup 1 mousedown 3 mousemove 280 190 sleep 0.5 mouseup 3 sleep 1 key s p "
                      "sleep 1"),
              0);
    // Saved into the home folder's copy of the track, "edinfo" last, and exported beside it.
    std::string track = home + "rabbithill/";
    ASSERT_TRUE(wait_until([&] {
        return fs::is_regular_file(track + "edinfo") && fs::is_regular_file(track + "track.pov");
    })) << log();
    for (const char *name : {"terrain.hf", "terrain.png", "timing_gates", "statues", "billboards",
                             "track_heights.png"})
        EXPECT_TRUE(fs::is_regular_file(track + name)) << name;
    // A menu over a held stroke, then out of the editor and through the quit screen.
    ASSERT_EQ(xdotool("mousedown 1 key Escape sleep 1 mouseup 1 key Escape sleep 1 key Tab "
                      "sleep 1 key Escape sleep 1 key Down Down Down Down Down Down Down Down "
                      "Return sleep 1 key space"),
              0);
    EXPECT_EQ(wait_exit(), 0) << errors();
    std::string text = log();
    EXPECT_NE(text.find("Finished deallocating track"), std::string::npos) << text;
}

} // namespace
