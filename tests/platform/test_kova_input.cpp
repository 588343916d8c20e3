// Input: names of keys and buttons both ways, aliases, the stamped queue, and real key and
// mouse input sent to the window of a private virtual X server.
#include "platform/kova.h"
#include "platform/kova_test.h"
#include "tests/platform/test_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Tests the input layer in three steps: control names looked up without a window, the event queue
// filled by hand, and real keys and clicks sent by xdotool. The ControlNames tests pass a null
// window and need no display. The InputWindow tests each open a window on a private server and are
// skipped when there is none. They send input, drain the queue through events(), then compare
// codes, directions and stamps with what was sent.
struct Lookup {
    const char *name;
    int32_t code; // 0: no such control
};

TEST(ControlNames, LookupsFindKeysButtonsAndSpecialNames)
{
    // Case and an underscore for a space are forgiven, but a doubled space is not. A hex name is
    // an offset from the key base, so "0x1ff" gives 0x11ff, the last key; "0x200" is one past it
    // and "0x1dz" has a trailing letter, so both fail.
    const Lookup lookups[] = {
        {"Up", 0x1148},           {"Num 8", 0x1048},        {"Keypad 8", 0x1048},
        {"Right Ctrl", 0x111d},   {"Ctrl", 0x101d},         {"Left Ctrl", 0x101d},
        {"left ctrl", 0x101d},    {"Left_Ctrl", 0x101d},    {"left  ctrl", 0},
        {"Space", 0x1039},        {" ", 0x1039},            {"A", 0x101e},
        {"a", 0x101e},            {"`", 0x1029},            {"\\", 0x102b},
        {"Keypad Enter", 0x111c}, {"0x1d", 0x101d},         {"0x1ff", 0x11ff},
        {"0x200", 0},             {"0x1dz", 0},             {"Close", KOVA_EVENT_CLOSE},
        {"Mouse Left", KOVA_MOUSE_LEFT}, {"mouse_right", KOVA_MOUSE_RIGHT},
        {"", 0},                  {"Nothing", 0},
    };
    for (const Lookup &l : lookups) {
        int32_t code = -1;
        EXPECT_EQ(kova_button_lookup(nullptr, &code, l.name), l.code != 0) << l.name;
        // The code is compared just for names that should match; what a failed lookup leaves in it
        // is not checked.
        if (l.code) {
            EXPECT_EQ(code, l.code) << l.name;
        }
    }
}

TEST(ControlNames, EveryKeyCodeHasANameThatFindsItAgain)
{
    struct Named {
        int32_t code;
        const char *name;
    } named[] = {
        {0x1039, "Space"},      {0x101d, "Ctrl"},   {0x111d, "Right Ctrl"}, {0x1048, "Num 8"},
        {0x1001, "Esc"},        {0x1153, "Delete"}, {0x107f, "0x7f"},       {KOVA_MOUSE_MIDDLE, "Mouse Middle"},
        {KOVA_EVENT_CLOSE, "Close"},
    };
    for (const Named &n : named)
        EXPECT_STREQ(kova_button_name(nullptr, n.code), n.name) << std::hex << n.code;
    // 'a' is 0x61, below the key base: typed characters share the event queue with keys but cannot
    // be named.
    EXPECT_EQ(kova_button_name(nullptr, 'a'), nullptr) << "characters have no names";
    // Compares the pointers, not the text, so callers may test names for equality by address.
    EXPECT_EQ(kova_button_name(nullptr, 0x1039), kova_intern("Space")) << "names are interned";

    // Both backslash keys share their name, so the name finds the first.
    for (int32_t code = KOVA_KEY_BASE; code < KOVA_KEY_BASE + 0x200; code++) {
        // A key without a word for it is named by its offset in hex, as 0x107f is "0x7f". The
        // lookup reads that form back, which lets all 512 codes be tried here.
        const char *name = kova_button_name(nullptr, code);
        ASSERT_NE(name, nullptr);
        int32_t found = 0;
        EXPECT_TRUE(kova_button_lookup(nullptr, &found, name)) << name;
        EXPECT_EQ(found, code == 0x1056 ? 0x102b : code) << name;
    }
}

TEST(ControlNames, AliasesResolveOnceAndKeepTheFirstTarget)
{
    // 1 means the alias was added, 0 that the name was already taken; the lookup below still finds
    // Right Ctrl.
    EXPECT_EQ(kova_alias_add("test-fire", "Right Ctrl"), 1);
    EXPECT_EQ(kova_alias_add("test-fire", "Space"), 0);
    // An alias may point at another alias, but a lookup follows one step: "test-shoot" becomes
    // "test-fire", which is no control's own name.
    EXPECT_EQ(kova_alias_add("test-shoot", "test-fire"), 1);
    int32_t code = 0;
    EXPECT_TRUE(kova_button_lookup(nullptr, &code, "test-fire"));
    EXPECT_EQ(code, 0x111d);
    EXPECT_FALSE(kova_button_lookup(nullptr, &code, "test-shoot")) << "a target is not resolved again";
    EXPECT_STREQ(kova_alias_resolve("unaliased"), "unaliased");
}

// Input tests send real input to the focused window, so each gets a server of its own.
struct InputWindow : ::testing::Test {
    // Stays null when SetUp skips or the open fails; TearDown still runs then and passes the null
    // on.
    PlatformWindow *window = nullptr;
    void SetUp() override
    {
        if (!test_display_private())
            GTEST_SKIP() << "no virtual X server";
        window = kova_gl_window_open("Ruttmark input test", 320, 240, 24, 0, 16, 0, 0);
        ASSERT_NE(window, nullptr) << kova_last_error();
    }
    void TearDown() override { kova_gl_window_close(window); }

    // Runs one empty frame. A failed assertion here leaves this helper but does not stop the
    // calling test.
    void frame()
    {
        ASSERT_NE(kova_gl_begin_frame(window), nullptr);
        ASSERT_NE(kova_gl_end_frame(window), 0);
    }

    // Waits for at least count events (a bounded wait, not a measurement) and takes them all.
    std::vector<InputEvent> events(size_t count)
    {
        std::vector<InputEvent> got;
        // At most 500 sleeps of 10 ms, so about 5 s; on timeout the caller gets fewer events than
        // it asked for.
        for (int tries = 0; tries < 500 && got.size() < count; tries++) {
            InputEvent e;
            // Empties the queue even past count, so surplus events show up in the size that
            // callers compare.
            while (kova_event_next_stamped(window, &e.code, &e.down, &e.seconds, &e.microseconds))
                got.push_back(e);
            if (got.size() < count)
                kova_sleep(0, 10000);
        }
        return got;
    }
};

int64_t stamp_ms(const InputEvent &e)
{
    // The cast comes before the product because seconds * 1000 overflows 32 bits past 2147483 s.
    // Microseconds are cut, not rounded: 10 s and 250999 us give 10250.
    return (int64_t)e.seconds * 1000 + e.microseconds / 1000;
}

TEST_F(InputWindow, QueueHandsOutEventsInStampOrderUpToTheDeadline)
{
    // Pushed out of stamp order; they must come out as 0x1011, 0x1013, 0x1012, 0x1010.
    kova_window_push_event(window, 0x1010, 1, 10, 500000);
    kova_window_push_event(window, 0x1011, 1, 10, 200000);
    kova_window_push_event(window, 0x1012, 0, 10, 300000);
    kova_window_push_event(window, 0x1013, 1, 10, 200000);
    int32_t code, down;
    ASSERT_TRUE(kova_event_next_due(window, &code, &down, 10, 250000));
    EXPECT_EQ(code, 0x1011);
    ASSERT_TRUE(kova_event_next_due(window, &code, &down, 10, 250000));
    EXPECT_EQ(code, 0x1013) << "equal stamps keep their arrival order";
    // The next stamp, 300000 us, is later than the deadline of 250000, so the event stays queued
    // for the call below.
    EXPECT_FALSE(kova_event_next_due(window, &code, &down, 10, 250000));
    // The deadline is inclusive: an event stamped exactly 300000 is due at 300000.
    ASSERT_TRUE(kova_event_next_due(window, &code, &down, 10, 300000));
    EXPECT_EQ(code, 0x1012);
    EXPECT_EQ(down, 0);
    ASSERT_TRUE(kova_event_next(window, &code, &down));
    EXPECT_EQ(code, 0x1010);
    EXPECT_EQ(down, 1);

    // The queue is empty here and holds 256 events. The 257th, code 0x1100, finds it full and is
    // lost, while the older ones stay intact.
    for (int i = 0; i < 257; i++)
        kova_window_push_event(window, 0x1000 + i, 1, 20, i);
    for (int i = 0; i < 256; i++) {
        ASSERT_TRUE(kova_event_next(window, &code, &down));
        EXPECT_EQ(code, 0x1000 + i);
    }
    EXPECT_FALSE(kova_event_next(window, &code, &down)) << "a full queue drops the newcomer";
}

TEST_F(InputWindow, KeysArriveInOrderWithCodesCharactersAndNames)
{
    struct Key {
        const char *keysym;
        int32_t code;
        int32_t character; // -1: none
        const char *name;
    } keys[] = {
        {"a", 0x101e, 'a', "A"},          {"Return", 0x101c, 13, "Enter"},
        {"Tab", 0x100f, 9, "Tab"},        {"Escape", 0x1001, 27, "Esc"},
        {"Delete", 0x1153, 127, "Delete"}, {"BackSpace", 0x100e, 8, "Backspace"},
        {"KP_Enter", 0x111c, 13, "Num Enter"}, {"space", 0x1039, ' ', "Space"},
        {"slash", 0x1035, '/', "/"},      {"Up", 0x1148, -1, "Up"},
        {"Next", 0x1151, -1, "Page Down"}, {"F11", 0x1057, -1, "F11"},
        {"KP_Up", 0x1048, -1, "Num 8"},
    };
    std::string command = "xdotool key --delay 30";
    std::vector<InputEvent> expected;
    // A key with a character makes three events and one without makes two: "a" gives 0x101e down,
    // 'a' down, 0x101e up. The nine of the first kind and four of the second make 35.
    for (const Key &k : keys) {
        command += std::string(" ") + k.keysym;
        // The zero stamps are fillers; the comparison below reads just code and down.
        expected.push_back({k.code, 1, 0, 0});
        if (k.character >= 0)
            expected.push_back({k.character, 1, 0, 0});
        expected.push_back({k.code, 0, 0, 0});
    }
    ASSERT_EQ(test_display_run(command.c_str()), 0);
    std::vector<InputEvent> got = events(expected.size());
    // For the failure message: codes in decimal with v for down and ^ for up, so the A key pressed
    // reads 4126v.
    std::string seen;
    for (const InputEvent &e : got)
        seen += " " + std::to_string(e.code) + (e.down ? "v" : "^");
    // Must stop the test on a mismatch, since the loop indexes both lists by the same i.
    ASSERT_EQ(got.size(), expected.size()) << seen;
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i].code, expected[i].code) << i;
        EXPECT_EQ(got[i].down, expected[i].down) << i;
        if (i == 0)
            continue;
        // Neighbours may share a stamp, as a press and its character can, but a release must be at
        // least a millisecond count later than the event before it.
        EXPECT_GE(stamp_ms(got[i]), stamp_ms(got[i - 1])) << i;
        if (got[i].down == 0) {
            EXPECT_GT(stamp_ms(got[i]), stamp_ms(got[i - 1])) << "release after its press, " << i;
        }
    }
    for (const Key &k : keys) {
        EXPECT_STREQ(kova_button_name(window, k.code), k.name);
        int32_t code = 0;
        EXPECT_TRUE(kova_button_lookup(window, &code, k.name));
        EXPECT_EQ(code, k.code) << k.name;
    }
}

TEST_F(InputWindow, ShortTapBetweenTwoFramesStaysAPressAndARelease)
{
    frame();
    // The command has ended before the second frame begins, so press and release both fall between
    // the two frames.
    ASSERT_EQ(test_display_run("xdotool key --delay 20 q"), 0);
    frame();
    std::vector<InputEvent> got = events(3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].code, 0x1010);
    EXPECT_EQ(got[0].down, 1);
    EXPECT_EQ(got[1].code, 'q');
    EXPECT_EQ(got[2].code, 0x1010);
    EXPECT_EQ(got[2].down, 0);
    EXPECT_GT(stamp_ms(got[2]), stamp_ms(got[0]));
    int32_t s, us;
    // Read after the events were taken, so it is an upper bound for their stamps.
    kova_clock(&s, &us);
    EXPECT_LE(stamp_ms(got[2]), (int64_t)s * 1000 + us / 1000) << "no stamp lies ahead of the clock";

    // Put back, the release is not due by the press's own stamp.
    for (const InputEvent &e : got)
        kova_window_push_event(window, e.code, e.down, e.seconds, e.microseconds);
    int32_t code, down;
    int due = 0;
    // The press's stamp as deadline lets out the press and its 'q', hence 2. A game that steps by
    // deadlines thus sees the key held before it sees the release.
    while (kova_event_next_due(window, &code, &down, got[0].seconds, got[0].microseconds))
        due++;
    EXPECT_EQ(due, 2);
}

TEST_F(InputWindow, MouseButtonsAndTheCursorAxesFollowThePointer)
{
    int32_t left = 0, right = 0;
    ASSERT_TRUE(kova_button_lookup(window, &left, "cursor-left"));
    ASSERT_TRUE(kova_button_lookup(window, &right, "cursor-right"));
    EXPECT_EQ(left, KOVA_MOUSE_LEFT);
    EXPECT_EQ(right, KOVA_MOUSE_RIGHT);
    int32_t unused;
    EXPECT_FALSE(kova_button_lookup(window, &unused, "cursor.key[0]")) << "the cursor has no buttons";

    // The position is relative to the focused window, and --sync waits for the pointer to arrive
    // before the clicks. X button 1 is left and 3 is right.
    ASSERT_EQ(test_display_run("xdotool mousemove --sync --window $(xdotool getwindowfocus) 30 40 "
                               "click 1 click 3"),
              0);
    std::vector<InputEvent> got = events(4);
    // Exactly four: moving the pointer queues no event of its own.
    ASSERT_EQ(got.size(), 4u);
    const int32_t codes[] = {KOVA_MOUSE_LEFT, KOVA_MOUSE_LEFT, KOVA_MOUSE_RIGHT, KOVA_MOUSE_RIGHT};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(got[i].code, codes[i]) << i;
        // Each click is a press and then a release, so even indexes are down.
        EXPECT_EQ(got[i].down, i % 2 == 0) << i;
    }

    // Three spellings for two axes: "cursor-x" and "cursor axis 0" both open axis 0, and axis 1 is
    // y.
    InputAxis *x = kova_axis_open(window, "cursor-x");
    InputAxis *y = kova_axis_open(window, "cursor.axis[1]");
    InputAxis *x_again = kova_axis_open(window, "cursor axis 0");
    ASSERT_TRUE(x && y && x_again);
    EXPECT_EQ(kova_axis_open(window, "cursor.axis[2]"), nullptr);
    EXPECT_EQ(kova_axis_read(x), 30);
    EXPECT_EQ(kova_axis_read(y), 40);
    EXPECT_EQ(kova_axis_read(x_again), 30);
    kova_axis_close(x_again);
    // Each open counts, even of the same axis, so closing one of three leaves two and x stays
    // usable.
    EXPECT_EQ((*kova_window_devices(window))->open_axis_count, 2);
    kova_axis_close(x);
    kova_axis_close(y);
    ASSERT_NE(kova_axis_names(window), nullptr);
    EXPECT_EQ(kova_axis_names(window)[0], nullptr) << "the cursor's axes are not offered for binding";
}

} // namespace
