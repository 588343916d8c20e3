// The console without a window: synthetic keys type, browse the history and scroll the log;
// Enter runs commands, with their messages and effects, or sends chat, offline here.
#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/engine_sound.h"
#include "net/net_client.h"
#include "net/net_reliable.h"
#include "race/demo.h"
#include "race/race_start.h"
#include "services/files/file_layer.h"
#include "services/util/message.h"
#include "shell/cameras.h"
#include "shell/console.h"
#include "shell/frame_loop.h"
#include "shell/hud.h"
#include "shell/menu.h"
#include "shell/scene.h"
#include "shell/settings.h"
#include "tests/bike/dynamics_world.h"
#include "tests/shell/menu_test_keys.h"
#include "tests/support/test_files.h"
#include "world/timing_gates.h"
#include "world/track_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// SetUp copies these codes into menu_keys, so the keys a test presses and the keys the console
// looks for come from one set.
const MenuKeys KEYS = TEST_MENU_KEYS;

// The console keeps its state in globals, so each test starts from the same reset and leaves the
// same reset behind. Tests press keys through console_key and read the outcome from console_line,
// console_history and message_log.
class Console : public ::testing::Test {
protected:
    void SetUp() override
    {
        menu_keys = KEYS;
        reset();
        // The clock is set after reset, which puts it back to 0.
        game_clock = 100;
    }
    void TearDown() override { reset(); }
    // What the console and its commands change, as at start-up.
    static void reset()
    {
        console_reset();
        // A zeroed log has next at 0 and empty lines, which is the state last_message reads as
        // nothing posted.
        memset(&message_log, 0, sizeof message_log);
        game_clock = 0;
        viewed_slot = 0;
        spy_mode = 0;
        billboard_lookahead = 8;
        settings.fov.value = 75;
        draw_render_stats = 0;
        time_trial = 0;
        track_dir = nullptr; // the track test's world has unloaded it
        demo_rename_to[0] = '\0';
    }

    // One console_key call per character. The cast keeps a character above 127 positive where char
    // is signed; passed on directly it would arrive as a negative key.
    static void type(const std::string &text)
    {
        for (char c : text)
            console_key((unsigned char)c);
    }
    // Types the line and presses Enter.
    static void enter(const std::string &text)
    {
        type(text);
        console_key(KEYS.enter);
    }
    static std::string field() { return console_line.buffer; }
    // The newest message sits just before next in the ring.
    static std::string last_message()
    {
        // A next of 0 means either an empty log or one that has just wrapped. The last slot tells
        // them apart: it holds text only after a full round.
        if (message_log.next == 0 && !message_log.lines[MESSAGE_LOG_LINES - 1][0])
            return "";
        // Adding the ring's length first keeps the index from going negative: a next of 0 gives
        // the last slot, a next of 5 gives slot 4.
        return message_log.lines[(message_log.next + MESSAGE_LOG_LINES - 1) % MESSAGE_LOG_LINES];
    }
};

TEST_F(Console, UpAndDownBrowseTheHistoryNewestFirst)
{
    // The slash and backslash spellings run the same command but stay different texts, so each
    // history step can be told from its neighbours.
    for (const char *line : {"/togglespy", "\\togglespy", "/bbopt 3"})
        enter(line);
    // This line is never entered. Browsing has to set it aside and bring it back once Down passes
    // the newest entry.
    type("draft");
    struct Step {
        int32_t key;
        const char *shown;
    } steps[] = {
        {KEYS.up, "/bbopt 3"},   {KEYS.up, "\\togglespy"}, {KEYS.up, "/togglespy"},
        {KEYS.up, "/togglespy"}, // beyond the oldest: stays
        {KEYS.down, "\\togglespy"}, {KEYS.down, "/bbopt 3"}, {KEYS.down, "draft"},
        {KEYS.down, "draft"},
    };
    for (const Step &s : steps) {
        console_key(s.key);
        EXPECT_EQ(field(), s.shown);
        EXPECT_EQ(console_line.cursor, (int)strlen(s.shown)) << "the cursor at the end";
    }
    // A line edited in the history is kept there while browsing.
    console_key(KEYS.up);
    // Up left the cursor at the end, so the 0 lands behind the 3. Going down to the draft and up
    // again must return the edited text, not the line as it was entered.
    type("0");
    console_key(KEYS.down);
    console_key(KEYS.up);
    EXPECT_EQ(field(), "/bbopt 30");
}

// The lines entered end in 0 to 119. The line being edited takes a place of its own in the count,
// so 21 to 119, 99 lines, remain beside it.
TEST_F(Console, TheHistoryKeepsTheNewestHundredLines)
{
    for (int i = 0; i < 120; i++)
        enter("/bbopt " + std::to_string(i));
    EXPECT_EQ(console_history_count, CONSOLE_HISTORY_LINES);
    // More presses than there are lines, so the browsing ends on the oldest one, whatever the
    // exact count.
    for (int i = 0; i < 200; i++)
        console_key(KEYS.up);
    EXPECT_EQ(field(), "/bbopt 21") << "the oldest line kept";
}

TEST_F(Console, PageUpAndDownScrollTheLogOneLineAtATime)
{
    console_key(KEYS.page_down);
    EXPECT_EQ(console_scroll, 0);
    // Presses beyond the limit are not saved up: after all of them, a single Page Down already
    // moves the view by one.
    for (int i = 0; i < 1000; i++)
        console_key(KEYS.page_up);
    EXPECT_EQ(console_scroll, CONSOLE_SCROLL_MAX);
    console_key(KEYS.page_down);
    EXPECT_EQ(console_scroll, CONSOLE_SCROLL_MAX - 1);
    EXPECT_EQ(field(), "") << "scrolling types nothing";
}

TEST_F(Console, TheLogRowsWrapAroundTheRing)
{
    struct Case {
        int next, scroll, row, line;
    } cases[] = {
        {0, 0, 0, 950},     {5, 3, 0, 952},  {5, 3, 49, 1}, {0, 950, 0, 0},
        {999, 0, 49, 998}, {60, 0, 49, 59}, {3, 950, 10, 13},
    };
    for (const Case &c : cases) {
        // The position is written straight into the globals; only the arithmetic is tested, so no
        // messages have to be posted.
        message_log.next = c.next;
        console_scroll = c.scroll;
        EXPECT_EQ(console_log_line(c.row), c.line) << c.next << " " << c.scroll << " " << c.row;
    }
}

TEST_F(Console, CommandsPostTheirMessagesAndTakeTheLine)
{
    // The cases run in order and share the settings: the second togglespy undoes the first, and
    // the bare bbopt reports the 12 set just before it. The fovx case shows that fov is matched by
    // its beginning, while togglespy refuses extra words.
    struct Case {
        const char *line;
        const char *message; // null: nothing posted
        bool kept;           // left in the field, not in the history
    } cases[] = {
        {"/togglespy", "Spy mode ON", false},
        {"\\togglespy", "Spy mode OFF", false},
        {"/togglespy now", nullptr, true},
        {"/fov 500", "fov set", false},
        {"/fov", "Usage: fov <degrees>", false},
        {"/fovx", "Usage: fov <degrees>", false},
        {"/bbopt 12", "Billboard optimization window is now 12", false},
        {"/bbopt", "Billboard optimization window is now 12", false},
        {"/renderstats", nullptr, false},
        {"/savetrackinfo", nullptr, false}, // no track loaded
        {"/nosuchcommand", nullptr, true},
        {"/", nullptr, true},
        {"/pipe 3", nullptr, true},          // no bike in the viewed slot
        {"/camangle 90 -10", nullptr, true}, // no bike in the viewed slot
        {"/namedemo mine", "Not currently recording a demo", false},
    };
    for (const Case &c : cases) {
        // A refused line stays in the field and would run into the next case's text. The reset
        // also brings the history count back to 1, the line being edited.
        console_reset();
        // Where nothing should be posted, the position is compared instead of the text, since an
        // earlier case's message is still in the log.
        int posted = message_log.next;
        enter(c.line);
        if (c.message)
            EXPECT_EQ(last_message(), c.message) << c.line;
        else
            EXPECT_EQ(message_log.next, posted) << c.line << ": " << last_message();
        EXPECT_EQ(field(), c.kept ? c.line : "") << c.line;
        EXPECT_EQ(console_history_count, c.kept ? 1 : 2) << c.line;
        if (!c.kept) {
            // Entry 1 is the newest line entered.
            EXPECT_EQ(console_history[1], std::string(c.line));
        }
    }
    EXPECT_EQ(spy_mode, 0) << "toggled twice";
    EXPECT_DOUBLE_EQ(settings.fov.value, 170) << "clamped to the widest";
    EXPECT_EQ(billboard_lookahead, 12) << "kept without a number";
    EXPECT_EQ(draw_render_stats, 1);
}

TEST_F(Console, NamedemoRenamesTheRecordingBeingMade)
{
    ScratchDir dir;
    // A real stream is opened because an open recording is what lets the command accept a name.
    // The directory is declared first, so it outlives the file.
    Stream *recording = file_open(dir.file("default.rkdemo").c_str(), "wb");
    ASSERT_NE(recording, nullptr);
    demo_record_file = recording;
    // Spaces before the name are skipped, the name ends at the next space, and the extension is
    // added only when it is not there already. The last case shows that no space is needed after
    // the command.
    struct Case {
        const char *line;
        const char *message;
        const char *name;
    } cases[] = {
        {"/namedemo mine", "Demo name updated", "mine.rkdemo"},
        {"/namedemo   run2.rkdemo and more", "Demo name updated", "run2.rkdemo"},
        {"/namedemofast", "Demo name updated", "fast.rkdemo"},
    };
    for (const Case &c : cases) {
        enter(c.line);
        EXPECT_EQ(last_message(), c.message) << c.line;
        EXPECT_STREQ(demo_rename_to, c.name) << c.line;
    }
    // The recording is still open here, but a time trial makes the command refuse, and the name
    // chosen earlier has to survive that.
    time_trial = 1;
    enter("/namedemo other");
    EXPECT_EQ(last_message(), "Not currently recording a demo");
    EXPECT_STREQ(demo_rename_to, "fast.rkdemo");
    // Cleared before the close, so the global never points to a closed stream.
    demo_record_file = nullptr;
    file_close(recording);
}

TEST_F(Console, ChatOfflineSaysSoAndRefusesASecondLineWithinTwoSeconds)
{
    // With a connected socket the expected messages would be different ones.
    ASSERT_EQ(net_socket, -1);
    // The network client keeps the time of the last line for the run: start well after any
    // line an earlier test of this process may have sent.
    static double base = 1e6;
    // The static base moves on with each run, so repeating the test in one process does not start
    // inside the wait left by the run before.
    base += 1000;
    game_clock = base;
    enter("hello");
    EXPECT_EQ(last_message(), "Not connected to server");
    EXPECT_EQ(field(), "");
    EXPECT_EQ(console_history[1], std::string("hello"));
    // Exactly two seconds is still too soon; 2.01 is enough. The first line starts the wait
    // although it was not delivered.
    game_clock = base + 2;
    enter("again");
    EXPECT_EQ(last_message(), "No one likes a spammer");
    EXPECT_EQ(field(), "again") << "kept for a later Enter";
    EXPECT_EQ(console_history_count, 2);
    game_clock = base + 2.01;
    // The refused text is still in the field, so the keypad's Enter sends it without retyping.
    console_key(KEYS.keypad_enter);
    EXPECT_EQ(last_message(), "Not connected to server");
    EXPECT_EQ(console_history[1], std::string("again"));
}

// Commands that need a bike in the viewed slot.
class ConsoleWithBike : public Console {
protected:
    void SetUp() override
    {
        // The base goes first because its reset sets viewed_slot to 0, which would undo the slot
        // chosen below.
        Console::SetUp();
        bike = world.add_bike("av250(2009)", 20, 20);
        // A slot other than 0 shows that the commands act on the viewed rider and not simply on
        // the first.
        viewed_slot = 3;
        rider_bikes[3] = bike;
        engine_sounds[3].pipe = PipeInfo{};
    }
    void TearDown() override
    {
        // The world is a member and is destroyed after TearDown, so the slot must let go of the
        // bike before that.
        rider_bikes[3] = nullptr;
        viewed_slot = 0;
        engine_sounds[3].pipe = PipeInfo{};
        Console::TearDown();
    }
    DynamicsWorld world;
    Bike *bike = nullptr;
};

TEST_F(ConsoleWithBike, CamangleAimsTheFreeCamera)
{
    // Nonzero rates, so that the zeros expected below can only come from the command stopping the
    // camera's turn.
    free_camera_yaw_rate = free_camera_pitch_rate = 1;
    enter("/camangle 90 -10");
    EXPECT_EQ(last_message(), "Camera aimed");
    // Degrees become radians: 90 is pi / 2 and -10 is -pi / 18.
    EXPECT_NEAR(free_camera_yaw, M_PI / 2, 1e-6);
    EXPECT_NEAR(free_camera_pitch, -M_PI / 18, 1e-6);
    EXPECT_EQ(free_camera_yaw_rate, 0);
    EXPECT_EQ(free_camera_pitch_rate, 0);
    // A missing pitch brings the usage line, yet the command counts as handled and leaves the
    // field empty.
    enter("/camangle 90");
    EXPECT_EQ(last_message(), "Usage: camangle <yaw> <pitch>");
    EXPECT_EQ(field(), "");
    // The fixture's reset does not cover the camera angles.
    free_camera_yaw = free_camera_pitch = 0;
}

TEST_F(ConsoleWithBike, PipeSetsTheViewedRidersTaps)
{
    // The first case expects the four-stroke defaults, so the bike must not be a two-stroke.
    ASSERT_FALSE(bike_is_two_stroke(bike));
    const PipeInfo &pipe = engine_sounds[3].pipe;
    // The arguments are length, spread, total gain, first tap and last tap. A foot is about 77.2
    // samples, so 2 ft gives 154. The gain is shared among the taps in use: -0.6 over two taps is
    // -0.3 each, while the single tap 15 keeps the whole -0.5.
    struct Case {
        const char *line;
        int tap;
        int position; // 32768 minus the delay in samples
        float gain;
    } cases[] = {
        // The four-stroke defaults: 5 ft, 16 taps sharing -0.85; tap 0 at the full length.
        {"/pipe", 0, 32768 - 386, -0.85f / 16},
        // Taps 0 and 1 of a 2 ft pipe spread by 1 ft: the second at 1 ft.
        {"/pipe 2 1 -0.6 0 1", 1, 32768 - 77, -0.3f},
        {"/pipe 2 1 -0.6 0 1", 0, 32768 - 154, -0.3f},
        // First and last beyond the taps: only tap 15, alone.
        {"/pipe 3 1 -0.5 20 30", 15, 32768 - 231, -0.5f},
        // A length beyond the ring keeps the delay inside it.
        {"/pipe 1e30 0 1 0 0", 0, 1, 1.0f},
        {"/pipe -5 0 1 0 0", 0, 32768, 1.0f},
    };
    for (const Case &c : cases) {
        enter(c.line);
        EXPECT_EQ(last_message(), "Pipe updated") << c.line;
        EXPECT_EQ(pipe.tap_position[c.tap], c.position) << c.line;
        EXPECT_FLOAT_EQ(pipe.tap_gain[c.tap], c.gain) << c.line;
    }
}

TEST_F(Console, SavetrackinfoWritesTheTracksFiveLinesWithTheLoadersDigest)
{
    DynamicsWorld world;
    ASSERT_TRUE(world.sample_track());
    // These arrays live on the stack, so the globals pointing to them must be cleared before the
    // test returns, as the last part does.
    const char *ids[] = {"rabbithill", nullptr}, *names[] = {"Rabbit Hill", nullptr};
    track_ids = ids;
    track_names = names;
    track_count = 1;
    std::string path = world.folder + "/home/Ruttmark/rabbithill.trackinfo";

    enter("/savetrackinfo x");
    EXPECT_EQ(field(), "/savetrackinfo x") << "the word must stand alone";
    EXPECT_FALSE(std::filesystem::exists(path));

    // The refused line is still in the field and would be joined to the next one.
    console_reset();
    enter("\\savetrackinfo");
    // Two hex digits per byte and the terminator. Each snprintf gets room for 3, and its
    // terminator is overwritten by the next pair.
    char hex[2 * TRACK_DIGEST_SIZE + 1];
    for (int k = 0; k < TRACK_DIGEST_SIZE; k++)
        snprintf(hex + 2 * k, 3, "%02x", track_digest[k]);
    EXPECT_NE(std::string(hex), std::string(40, '0')) << "a digest was computed";
    std::string expected = "dir=rabbithill\nlongname=Rabbit Hill\nfirstlap=" +
                           std::to_string(first_lap_gates) + "\nnormallap=" +
                           std::to_string(normal_lap_gates) + "\nhash=" + hex + "\n";
    // The whole file is compared, so the order of the lines and the final newline count too.
    EXPECT_EQ(read_text_file(path), expected);
    EXPECT_EQ(last_message(), "Track info saved to rabbithill.trackinfo");

    // Without the track in the list, the folder stands for its name.
    track_ids = track_names = nullptr;
    track_count = 0;
    enter("/savetrackinfo");
    // Searching backwards from position 0 can match only at the start, so this checks the
    // beginning of the file and leaves the gate counts and digest open.
    EXPECT_EQ(read_text_file(path).rfind("dir=rabbithill\nlongname=rabbithill\nfirstlap=", 0), 0u);
}

} // namespace
