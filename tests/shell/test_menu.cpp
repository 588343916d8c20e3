// The menus' keys without a window: synthetic key codes move the selection, press buttons, step
// widgets, page through the lists, open the chooser and reach the quit screen, one press per
// frame as a player gives them.
#include "net/net_client.h"
#include "race/demo.h"
#include "race/race_start.h"
#include "race/series.h"
#include "services/util/message.h"
#include "services/util/render_params.h"
#include "shell/controls.h"
#include "shell/frame_loop.h"
#include "shell/game_lists.h"
#include "shell/menu.h"
#include "shell/menu_screens.h"
#include "shell/settings.h"
#include "tests/shell/menu_test_keys.h"
#include "tests/shell/scripted_loop.h"

#include <gtest/gtest.h>

#include <deque>
#include <string.h>
#include <string>
#include <vector>

namespace {

const MenuKeys KEYS = TEST_MENU_KEYS;
const int32_t SPACE = 32;

// Joins the lines of the message log, so that a test can look for a text without knowing which
// line it landed on.
std::string posted()
{
    std::string text;
    for (const auto &line : message_log.lines)
        text += std::string(line) + "\n";
    return text;
}

class Menu : public ::testing::Test {
protected:
    // The menu's state is global, so it is put back to the first item of the main menu before each
    // test. The settings are not reset here and carry over between tests that run in one process.
    void SetUp() override
    {
        menu_keys = KEYS;
        menu_screen = MENU_MAIN;
        menu_selected = 0;
        menu_screen_changed = 0;
        quit_requested = 0;
        cursor_x = cursor_y = -100; // outside every rect
    }

    // One press in a frame of its own.
    static void press(int32_t code, int times = 1)
    {
        for (int i = 0; i < times; i++) {
            // Stands for the start of a new frame: with the flag cleared, a key that follows a
            // change of screen acts on the new screen.
            menu_screen_changed = 0;
            menu_key(code);
        }
    }
    static void down(int times = 1) { press(KEYS.down, times); }
    static void up(int times = 1) { press(KEYS.up, times); }
    static void enter() { press(KEYS.enter); }
    // The item from the top of the open screen.
    static void select(int item)
    {
        // Up stops at the first item, so 60 presses reach it from wherever the selection was. Down
        // then has to meet no hidden item on the way, or the count ends elsewhere and the check
        // fails. A failed ASSERT leaves this helper only; the test itself runs on.
        up(60);
        down(item);
        ASSERT_EQ(menu_selected, item);
    }

    // Names "<prefix>0" .. for the lists, kept alive by the fixture.
    const char **names(const char *prefix, int count)
    {
        std::vector<const char *> list;
        for (int i = 0; i < count; i++) {
            texts.push_back(std::string(prefix) + std::to_string(i));
        }
        // Reads back the batch just added, which lies at the end of texts. After names("demo",
        // 45), a second call with 45 finds 90 texts and takes 45 to 89.
        for (int i = 0; i < count; i++)
            list.push_back(texts[texts.size() - count + i].c_str());
        list.push_back(nullptr);
        arrays.push_back(list);
        return arrays.back().data();
    }

    // Deques, because adding at the end leaves the elements already there in place. A growing
    // vector would move its strings, and the pointers handed out for short texts, which can live
    // inside the string object, would dangle. The lists are valid until the fixture goes.
    std::deque<std::string> texts;
    std::deque<std::vector<const char *>> arrays;
};

TEST_F(Menu, MainMenuItemsOpenTheirScreensAndTheSelectionStaysOnTheList)
{
    // Ordered as the items stand on the main menu, so the item number is the index.
    const int screens[] = {MENU_NEW_RACE,    MENU_PLAYBACK,   MENU_SERIES_LIST,
                           MENU_TIME_TRIAL,  MENU_MULTIPLAYER, MENU_BIKE_SETUP,
                           MENU_GRAPHICS,    MENU_CONTROLS,   MENU_QUIT};
    down(20);
    EXPECT_EQ(menu_selected, 8);
    up(20);
    EXPECT_EQ(menu_selected, 0);
    for (int item = 0; item < 9; item++) {
        menu_screen = MENU_MAIN;
        select(item);
        // Alternates between the space bar and the keypad's enter, so that both are shown to press
        // buttons.
        press(item % 2 ? SPACE : KEYS.keypad_enter);
        EXPECT_EQ(menu_screen, screens[item]) << item;
        EXPECT_EQ(menu_selected, 0) << item;
    }
    // Each screen's Back button leads home; left and right press no button.
    const int backs[] = {MENU_NEW_RACE, MENU_PLAYBACK,   MENU_SERIES_LIST, MENU_TIME_TRIAL,
                         MENU_BIKE_SETUP, MENU_GRAPHICS, MENU_CONTROLS,    MENU_MULTIPLAYER};
    // Item 0 is the Back button on each of these screens, so enter with nothing moved presses it.
    for (int screen : backs) {
        menu_screen = screen;
        menu_selected = 0;
        press(KEYS.left);
        press(KEYS.right);
        EXPECT_EQ(menu_screen, screen);
        enter();
        EXPECT_EQ(menu_screen, MENU_MAIN) << screen;
    }
    // These two are opened from Bike Setup, so their Back button leads there and not to the main
    // menu.
    for (int screen : {MENU_SUSPENSION, MENU_STABILITY}) {
        menu_screen = screen;
        menu_selected = 0;
        enter();
        EXPECT_EQ(menu_screen, MENU_BIKE_SETUP) << screen;
    }
}

// Esc in the game, down to "Quit", enter, and a further key, each as the frame loop hands them.
TEST_F(Menu, QuitScreenTakesTheKeyAfterThePressThatChoseQuit)
{
    menu_screen = MENU_NONE;
    loop_script = LoopScript{};
    FrameLoop loop;
    frame_loop_init(&loop, &scripted_loop_io);
    double t = 0.1;
    // Queues a press and its release a millisecond later. The steps of 0.125 s between keys are
    // two frames of 1/16 s, which gives each key a frame of its own.
    auto key = [&](int32_t code, double at) {
        loop_script.events.push_back({at, code, 1});
        loop_script.events.push_back({at + 0.001, code, 0});
    };
    key(KEYS.esc, t);
    for (int i = 0; i < 8; i++)
        key(KEYS.down, t += 0.125);
    key(KEYS.enter, t += 0.125);
    // Counted from time 0, the enter falls at 1.225 and this key at 1.235, both between the frames
    // at 1.1875 and 1.25. The frame at 1.25 therefore gets the two together, and the quit screen
    // must not take the q as its answer.
    key('q', t + 0.01); // in the same frame as the enter: not an answer yet
    // Runs frames until the script's clock reaches the given time and returns 1, or returns 0 as
    // soon as a frame ends the loop.
    auto run_until = [&](double time) {
        while (loop_script.time < time) {
            loop_script.time += 1.0 / 16;
            if (!frame_loop_frame(&loop))
                return 0;
        }
        return 1;
    };
    ASSERT_TRUE(run_until(t + 0.1));
    EXPECT_EQ(menu_screen, MENU_QUIT);
    EXPECT_EQ(quit_requested, 0);

    key('q', t += 0.25);
    EXPECT_FALSE(run_until(t + 0.1)) << "the frame after the key ends the loop";
    EXPECT_EQ(quit_requested, 1);
    EXPECT_FALSE(frame_loop_frame(&loop)) << "the loop ends at the next frame";
    loop_script = LoopScript{};
}

TEST_F(Menu, ListPagesAndTheSelectionSkipsTheEmptyEntriesOfAShortPage)
{
    // A page holds 20 entries and a started page counts, so 45 need 3. An empty list still has one
    // page.
    EXPECT_EQ(menu_list_pages(0), 1);
    EXPECT_EQ(menu_list_pages(20), 1);
    EXPECT_EQ(menu_list_pages(21), 2);
    EXPECT_EQ(menu_list_pages(45), 3);

    demo_names = names("demo", 45);
    demo_paths = names("demos/d", 45);
    demo_count = 45;
    demo_page = 0;
    menu_fill_page(demo_entries, demo_names, demo_count, 0);
    menu_screen = MENU_PLAYBACK;
    // On this screen items 3 to 22 are the names of the page, between Prev Page at 2 and Next Page
    // at 23. The three presses go from page 0 to 1, to 2, and then stay.
    select(23); // Next Page
    enter();
    enter();
    enter(); // clamped on the last page
    EXPECT_EQ(demo_page, 2);
    // Page 2 starts at 2 * 20 = 40, so five names are left for it. They fill items 3 to 7, and the
    // null label after them marks the lines that the selection passes over.
    EXPECT_STREQ(demo_entries[0].label, "demo40");
    EXPECT_STREQ(demo_entries[4].label, "demo44");
    EXPECT_EQ(demo_entries[5].label, nullptr);
    up();
    EXPECT_EQ(menu_selected, 7) << "up from Next Page lands on the last name";
    down();
    EXPECT_EQ(menu_selected, 23) << "down skips entries 6 to 20";
    select(2); // Prev Page
    enter();
    EXPECT_EQ(demo_page, 1);
    EXPECT_STREQ(demo_entries[19].label, "demo39");
    press(KEYS.right, 1); // on the Prev Page button: nothing
    EXPECT_EQ(demo_page, 1);
    select(1);
    press(KEYS.right);
    EXPECT_EQ(settings.playback_mode.index, 1);
}

TEST_F(Menu, ChooserPicksAnEntryOfItsPageOrCancelsBackToItsScreen)
{
    track_choice.choices = names("track", 25);
    track_choice.count = 25;
    track_choice.index = 3;
    menu_screen = MENU_NEW_RACE;
    // Item 2 of New Race is the track choice.
    select(2);
    press(KEYS.right); // steps without opening
    EXPECT_EQ(track_choice.index, 4);
    EXPECT_EQ(menu_screen, MENU_NEW_RACE);

    press(KEYS.cursor_left); // the mouse button opens it wherever the cursor is
    ASSERT_EQ(menu_screen, MENU_CHOOSER);
    EXPECT_STREQ(chooser_title.label, "Choose Track");
    EXPECT_EQ(chooser_return, MENU_NEW_RACE);
    EXPECT_EQ(menu_selected, 0);
    // The chooser shows 20 entries as items 2 to 21, so entry 19 is the last of the first page.
    EXPECT_STREQ(chooser_entries[19].label, "track19");
    enter(); // Cancel
    EXPECT_EQ(menu_screen, MENU_NEW_RACE);
    EXPECT_EQ(track_choice.index, 4);

    select(2);
    enter();
    ASSERT_EQ(menu_screen, MENU_CHOOSER);
    select(22); // Next Page
    enter();
    EXPECT_EQ(chooser_page, 1);
    EXPECT_STREQ(chooser_entries[4].label, "track24");
    EXPECT_EQ(chooser_entries[5].label, nullptr);
    // Page 1 holds tracks 20 to 24 as items 2 to 6, so up from Next Page lands on 6. Pressing it
    // picks 20 + (6 - 2) = 24, counted over the whole list and not within the page.
    up();
    EXPECT_EQ(menu_selected, 6);
    press(SPACE);
    EXPECT_EQ(track_choice.index, 24);
    EXPECT_EQ(menu_screen, MENU_NEW_RACE);
    EXPECT_EQ(menu_selected, 0);
}

TEST_F(Menu, RidingGearChosenInTheChooserReturnsToBikeSetupAndMarksTheRiderInfo)
{
    settings.rider_texture.choices = names("gear", 3);
    settings.rider_texture.count = 3;
    // Cleared first, so that the 1 found afterwards can come only from the choice made here.
    net_info_changed = 0;
    menu_screen = MENU_BIKE_SETUP;
    select(6);
    enter();
    ASSERT_EQ(menu_screen, MENU_CHOOSER);
    EXPECT_STREQ(chooser_title.label, "Choose Riding Gear");
    EXPECT_STREQ(chooser_entries[2].label, "gear2");
    EXPECT_EQ(chooser_entries[3].label, nullptr);
    down(10);
    EXPECT_EQ(menu_selected, 22) << "past the three entries to Next Page";
    // From Next Page this goes back over the blank lines to item 4, the third entry, which is
    // index 2.
    up();
    enter();
    EXPECT_EQ(menu_screen, MENU_BIKE_SETUP);
    EXPECT_EQ(settings.rider_texture.index, 2);
    EXPECT_EQ(net_info_changed, 1);

    // Name and Number edit their texts; '*' on Stability opens the stability screen.
    net_info_changed = 0;
    select(5);
    press(127, 3); // delete from the front empties "999"
    press('7');
    EXPECT_STREQ(settings.number.buffer, "7");
    EXPECT_EQ(net_info_changed, 1);
    select(10);
    press(KEYS.left, 20);
    EXPECT_EQ(settings.stability.value, 80);
    EXPECT_EQ(settings.roll_damping.value, 75) << "the presets follow the slider";
    press('*');
    EXPECT_EQ(menu_screen, MENU_STABILITY);
}

// The events are allocated here and zeroed by the braces. Copies of the Series share the same
// array, so the caller deletes it once, when the menu no longer needs it. The name is kept as a
// pointer and has to outlive the series.
Series make_series(const char *name, int events)
{
    Series s{};
    s.name = name;
    s.event_count = events;
    s.events = new SeriesEvent[events]{};
    s.robot_count = 3;
    return s;
}

TEST_F(Menu, SeriesListHidesThePageButtonsItCannotUseAndOpensTheChosenSeries)
{
    std::vector<Series> list;
    const char **series_names = names("series", 25);
    for (int i = 0; i < 25; i++)
        list.push_back(make_series(series_names[i], 1));
    // Taken after the last push_back, since a growing vector would move its elements and leave
    // series_list pointing at the old ones.
    series_list = list.data();
    series_count = 25;
    series_page = 0;
    select(2);
    enter();
    ASSERT_EQ(menu_screen, MENU_SERIES_LIST);
    EXPECT_STREQ(series_entries[0].label, "series0");
    down();
    EXPECT_EQ(menu_selected, 2) << "no Prev Page on the first page";
    down(20);
    EXPECT_EQ(menu_selected, 22);
    enter();
    EXPECT_EQ(series_page, 1);
    // The selection was left on Next Page, item 22, which this page no longer shows. Up finds the
    // last of the five entries, item 2 + 4 = 6.
    up();
    EXPECT_EQ(menu_selected, 6);
    down();
    EXPECT_EQ(menu_selected, 6) << "no Next Page on the last page: the move turns back";
    up(5);
    EXPECT_EQ(menu_selected, 1) << "Prev Page shows on the second page";
    // Five steps down from Prev Page reach item 6 again, so enter opens series 20 + 4 = 24.
    down(5);
    enter();
    EXPECT_EQ(series_selected, 24);
    EXPECT_EQ(menu_screen, MENU_SERIES_EVENT);

    series_count = 0;
    menu_screen = MENU_SERIES_LIST;
    // Needed because the screen is set directly here. Opening it from the main menu, as above,
    // fills the entries by itself.
    menu_fill_series_entries();
    menu_selected = 0;
    down();
    EXPECT_EQ(menu_selected, 0) << "an empty list leaves only the Back button";
    for (Series &s : list)
        delete[] s.events;
    // The events are freed and the vector is about to go, so the global must not keep pointing at
    // them.
    series_list = nullptr;
}

TEST_F(Menu, SeriesEventEntersOnceAndStartsNothingWhenEveryEventIsDone)
{
    Series series = make_series("Cup", 2);
    series_list = &series;
    series_count = 1;
    series_selected = 0;
    series_active = series_active_event = -1;
    menu_screen = MENU_SERIES_EVENT;
    // Item 1 starts the next event, item 2 is practice and item 3 sets the series back to its
    // beginning.
    select(1);
    enter();
    EXPECT_EQ(menu_screen, MENU_NONE);
    EXPECT_EQ(series_active, 0);
    EXPECT_EQ(series_active_event, 0);

    menu_screen = MENU_SERIES_EVENT;
    select(1);
    enter();
    EXPECT_EQ(menu_screen, MENU_SERIES_EVENT) << "its event is under way";

    // With both events completed there is none left to start. series_active goes back to -1 so
    // that the refusal comes from this and not from the event still under way.
    series.completed = 2;
    series_active = -1;
    EXPECT_EQ(menu_start_series_event(), 0);
    select(2);
    enter();
    EXPECT_EQ(menu_screen, MENU_NONE) << "practice closes the menu, starting nothing";
    EXPECT_EQ(series_active, -1);
    menu_screen = MENU_SERIES_EVENT;
    select(3);
    enter();
    EXPECT_EQ(series.completed, 0);
    EXPECT_EQ(menu_screen, MENU_SERIES_EVENT);
    delete[] series.events;
    series_list = nullptr;
}

TEST_F(Menu, ConnectKeepsTheServerHistoryThatPageUpAndDownBrowse)
{
    for (char *line : server_history)
        line[0] = '\0';
    menu_screen = MENU_MULTIPLAYER;
    // The newest server goes to the front. Connecting to "beta" a second time must not add another
    // line, which is why the third line stays empty below.
    for (const char *server : {"alpha", "beta", "beta"}) {
        menu_screen = MENU_MULTIPLAYER;
        widget_text_set(&settings.server_name, server);
        select(1);
        enter();
        EXPECT_EQ(menu_screen, MENU_NONE);
        // Compares pointers: the client gets a buffer of its own, so typing in the server field
        // later does not change the name it uses.
        ASSERT_EQ(net_server_name, net_server_name_buffer);
        EXPECT_STREQ(net_server_name, server);
        net_server_name = nullptr; // the placeholder client never connects
    }
    EXPECT_STREQ(server_history[0], "beta");
    EXPECT_STREQ(server_history[1], "alpha");
    EXPECT_STREQ(server_history[2], "");

    menu_screen = MENU_MULTIPLAYER;
    select(3);
    // Position 4 lies inside "alpha" and is the end of "beta". Browsing leaves it alone, so the
    // 's' typed at the end is appended and gives "betas".
    settings.server_name.cursor = 4;
    press(KEYS.page_up); // line 0 is what the field shows: on to line 1
    EXPECT_EQ(server_history_cursor, 1);
    EXPECT_STREQ(settings.server_name.buffer, "alpha");
    EXPECT_EQ(settings.server_name.cursor, 4);
    press(KEYS.page_up); // line 2 is empty
    EXPECT_EQ(server_history_cursor, 1);
    EXPECT_STREQ(settings.server_name.buffer, "alpha");
    press(KEYS.page_down);
    EXPECT_EQ(server_history_cursor, 0);
    EXPECT_STREQ(settings.server_name.buffer, "beta");
    press(KEYS.page_down);
    EXPECT_EQ(server_history_cursor, -1);
    EXPECT_STREQ(settings.server_name.buffer, "beta");
    press('s');
    EXPECT_STREQ(settings.server_name.buffer, "betas") << "other keys edit the field";

    // Request Restart offline only closes the menu; Disconnect while still contacting resets.
    select(2);
    enter();
    EXPECT_EQ(menu_screen, MENU_NONE);
    menu_screen = MENU_MULTIPLAYER;
    // A made-up number that merely counts as an open connection. It makes item 1 act as
    // Disconnect, where it was Connect before.
    net_socket = 7;
    net_state = 0;
    select(1);
    enter();
    EXPECT_EQ(net_socket, -1);
    EXPECT_NE(posted().find("Disconnected"), std::string::npos);
    net_socket = 7;
    // Once racing, the same button only moves the state to NET_DISCONNECTING, whereas in state 0
    // it dropped the socket at once. The selection is still on it, so enter is enough.
    net_state = NET_RACING;
    enter();
    EXPECT_EQ(net_state, NET_DISCONNECTING);
    net_socket = -1;
}

TEST_F(Menu, PlayingTheRecordingFileAgainstItselfRecordsNothing)
{
    const char *paths[] = {"demos/default.rkdemo", nullptr};
    const char *shown[] = {"default", nullptr};
    demo_paths = paths;
    demo_names = shown;
    demo_count = 1;
    demo_page = 0;
    menu_fill_page(demo_entries, demo_names, 1, 0);
    settings.playback_mode.index = 1;
    settings.record.index = 1;
    menu_screen = MENU_PLAYBACK;
    // Item 3 is the first name of the page, the one demo listed.
    select(3);
    enter();
    EXPECT_EQ(menu_screen, MENU_NONE);
    EXPECT_EQ(demo_play_name, nullptr) << "the name is the start's alone";
    EXPECT_NE(posted().find("Can't record and play from same file - recording disabled"),
              std::string::npos);
}

TEST_F(Menu, ControlsCaptureOnEnterNotSpaceAndGraphicsSlidersTakeEffect)
{
    menu_screen = MENU_CONTROLS;
    select(20);
    press(SPACE);
    EXPECT_EQ(capture_binding, nullptr);
    enter();
    EXPECT_EQ(capture_binding, &settings.screenshot_key);
    // Set back by hand, since a capture still waiting could take the keys that follow as its
    // binding.
    capture_binding = nullptr;

    menu_screen = MENU_GRAPHICS;
    select(11);
    press(KEYS.left);
    EXPECT_EQ(settings.roost_density.value, 240);
    // The slider's step of 10 from 250 has already reached the renderer's own variable, with no
    // separate call to render_params_from_settings().
    EXPECT_EQ(roost_frequency, 240);
    select(18);
    press(KEYS.left);
    EXPECT_EQ(settings.volume.value, 9);
    select(12);
    press(KEYS.right);
    EXPECT_EQ(settings.lens_flare.index, 0);
}

// The mouse: the hover selects the item under the cursor (as the frame loop does from the open
// screen's hit list), and the menu button presses it only while the cursor is inside it.
TEST_F(Menu, MenuButtonPressesTheSelectedItemOnlyWithTheCursorInsideIt)
{
    WidgetRect rects[9];
    // One pointer more than there are items: the last stays null and ends the list.
    WidgetRect *list[10] = {};
    for (int i = 0; i < 9; i++) {
        rects[i] = {100, 50 + 20 * i, 300, 68 + 20 * i};
        list[i] = &rects[i];
    }
    menu_hit_lists[MENU_MAIN] = list;
    cursor_x = 150;
    // Gives 115, inside the rect of item 3, which reaches from 110 to 128. Item 0, still selected,
    // ends at 68, so the first click does nothing.
    cursor_y = 50 + 20 * 3 + 5;
    press(KEYS.cursor_left);
    EXPECT_EQ(menu_screen, MENU_MAIN) << "the selected New Race is not under the cursor";
    // Does the hover's work by hand, since no frame loop runs in this test.
    menu_selected = widget_hit_test(list);
    ASSERT_EQ(menu_selected, 3);
    press(KEYS.cursor_right);
    EXPECT_EQ(menu_screen, MENU_MAIN) << "only the menu button clicks";
    press(KEYS.cursor_left);
    EXPECT_EQ(menu_screen, MENU_TIME_TRIAL);

    // A demo entry takes its click from its own rect; a drag moves the selected slider's value.
    const char *paths[] = {"demos/a.rkdemo", nullptr};
    const char *shown[] = {"a", nullptr};
    demo_paths = paths;
    demo_names = shown;
    demo_count = 1;
    menu_fill_page(demo_entries, demo_names, 1, 0);
    demo_entries[0].rect = {100, 100, 300, 118};
    menu_screen = MENU_PLAYBACK;
    menu_selected = 3;
    cursor_x = 150;
    cursor_y = 130;
    press(KEYS.cursor_left);
    EXPECT_EQ(menu_screen, MENU_PLAYBACK);
    cursor_y = 110;
    press(KEYS.cursor_left);
    EXPECT_EQ(menu_screen, MENU_NONE) << "the demo plays";

    menu_screen = MENU_NEW_RACE;
    menu_selected = 6; // Laps, 0 to 50
    settings.laps.rect = {100, 100, 300, 118};
    // The cursor at 250 is halfway between 200 and 300, so the drag sets half of 50 laps, 25.
    // cursor_y is still 110, inside the rect.
    settings.laps.bar_x0 = 200;
    settings.laps.bar_x1 = 300;
    cursor_x = 250;
    press(MENU_KEY_DRAG);
    EXPECT_EQ(settings.laps.value, 25);
    // The list is a local array, so the global entry must be cleared before it goes out of scope.
    menu_hit_lists[MENU_MAIN] = nullptr;
}

} // namespace
