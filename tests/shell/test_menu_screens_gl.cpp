// The menu screens on screen, each reached with the menu keys from the main menu that Esc opens
// (the console with the Chat key from the game): each against a stored picture, its hit list
// against what is drawn, the hidden entries and page buttons that can never be hit, and the main
// menu's fading disclaimer.
#include "bike/bikedef.h"
#include "net/net_client.h"
#include "platform/kova.h"
#include "race/race_start.h"
#include "race/rider_slots.h"
#include "race/series.h"
#include "services/util/message.h"
#include "shell/console.h"
#include "shell/frame_loop.h"
#include "shell/menu.h"
#include "shell/menu_screens.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "tests/shell/shell_screen.h"

#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>

namespace {

// The track list SetUp gives the New Race and Time Trial settings, so what those screens show does
// not depend on the tracks installed.
const char *const TRACKS[] = {"Rabbit Hill", "Dusty Flats"};

// Drives the real menu code without running the game loop. press() hands key events to the frame
// loop's handler and draws a frame, open_main_menu(), choose() and open() build on it, and draw()
// returns the picture to compare. The menu state is global, so SetUp puts it at a known start. An
// ASSERT that fails inside a helper returns from that helper alone, which is why tests assert the
// screen again after choose().
struct MenuOnScreen : ShellScreen {
    FrameLoop loop;
    void SetUp() override
    {
        ShellScreen::SetUp();
        // A skip or a fatal failure in the base set-up returns from that function but not from
        // this one. Without this check the lines below would go on with a window that may not
        // exist.
        if (IsSkipped() || HasFatalFailure())
            return;
        menu_keys_lookup(window);
        // These are the codes press() sends, so a key that was not found must stop the test here
        // instead of showing up later as a screen that never opened.
        ASSERT_NE(menu_keys.esc, 0);
        ASSERT_NE(menu_keys.down, 0);
        ASSERT_NE(menu_keys.enter, 0);
        frame_loop_init(&loop, &frame_loop_platform_io);
        track_choice.choices = TRACKS;
        track_choice.count = 2;
        track_choice.index = 0;
        game_clock = 0;
        menu_screen = MENU_NONE;
        menu_selected = 0;
    }
    void TearDown() override
    {
        // The lists and labels are globals that outlive the test. A label left behind would make
        // its entry count as filled, and drawn, in the next test.
        track_choice.choices = nullptr;
        track_choice.count = 0;
        for (WidgetButton *list : {demo_entries, chooser_entries, series_entries})
            for (int k = 0; k < MENU_LIST_ENTRIES; k++)
                list[k].label = nullptr;
        ShellScreen::TearDown();
    }
    // A press and release handed over as the frame loop does, then the next frame drawn, which
    // refreshes the rects the keys and the mouse read.
    void press(int32_t code)
    {
        // The screen as it was before the press goes to both events, as for two events of one
        // frame, even when the press itself changes menu_screen.
        int tick_screen = menu_screen;
        frame_loop_event(&loop, code, 1, &tick_screen);
        frame_loop_event(&loop, code, 0, &tick_screen);
        // Each press stands for a frame of its own. The flag is cleared so that a screen opened by
        // this press counts as already shown when the next key comes.
        menu_screen_changed = 0;
        draw();
    }
    // Esc in the game opens the main menu.
    void open_main_menu()
    {
        // Starting from the game, whatever screen was left open, lets a test call open()
        // repeatedly in a loop.
        menu_screen = MENU_NONE;
        press(menu_keys.esc);
        ASSERT_EQ(menu_screen, MENU_MAIN);
    }
    // Down to the item, then enter.
    void choose(int item)
    {
        // One press per item is right only when the selection starts at item 0, which open()
        // asserts. If the count goes wrong, the assertion below returns before enter can choose
        // another item.
        for (int i = 0; i < item; i++)
            press(menu_keys.down);
        ASSERT_EQ(menu_selected, item);
        press(menu_keys.enter);
    }
    // From the main menu, the way a player gets there.
    void open(int item, int screen)
    {
        open_main_menu();
        choose(item);
        ASSERT_EQ(menu_screen, screen);
        // choose() counts its presses from item 0, so a screen that opened with another item
        // selected would lead it astray.
        ASSERT_EQ(menu_selected, 0);
    }
    Shot draw()
    {
        // The view is cleared first so that nothing of the previous picture remains where this
        // frame draws nothing. Comparisons between two shots depend on that.
        clear_view();
        menu_draw();
        return shot();
    }
};

// A hidden widget is marked by -1 in all four coordinates, so a rect with just some of them at -1
// still counts as drawn and fails the bounds checks.
bool cleared(const WidgetRect *r)
{
    return r->x0 == -1 && r->y0 == -1 && r->x1 == -1 && r->y1 == -1;
}

// Every drawn item is found by the hover test at its own centre, inside the window; returns
// the number of drawn items.
int expect_items_at_their_centres(int screen)
{
    WidgetRect *const *list = menu_hit_lists[screen];
    // This function returns a number, so it cannot use ASSERT. The expectation records the
    // failure, and the return keeps the loop from reading a null list.
    EXPECT_NE(list, nullptr);
    if (!list)
        return 0;
    int drawn = 0;
    // The list ends with a null pointer. Hidden items keep their place in it, so i stays the item
    // number even when some before it are not drawn.
    for (int i = 0; list[i]; i++) {
        if (cleared(list[i]))
            continue;
        drawn++;
        const WidgetRect *r = list[i];
        EXPECT_LT(r->x0, r->x1) << "item " << i;
        EXPECT_LT(r->y0, r->y1) << "item " << i;
        EXPECT_GE(r->x0, 0) << "item " << i;
        EXPECT_LE(r->x1, window_width) << "item " << i;
        EXPECT_GE(r->y0, 0) << "item " << i;
        EXPECT_LE(r->y1, window_height) << "item " << i;
        // widget_hit_test() reads the cursor globals. A rect from 10 to 30 is probed at 20, and
        // getting back exactly i also shows that no other item takes the hit at that point.
        cursor_x = (r->x0 + r->x1) / 2;
        cursor_y = (r->y0 + r->y1) / 2;
        EXPECT_EQ(widget_hit_test(list), i) << "item " << i;
    }
    return drawn;
}

// Counts hidden items as well as drawn ones, unlike expect_items_at_their_centres(). The screen
// must have a hit list, so this cannot be called for the quit screen.
int list_length(int screen)
{
    int n = 0;
    while (menu_hit_lists[screen][n])
        n++;
    return n;
}

TEST_F(MenuOnScreen, TheMainMenuOpensWithEscAndShowsItsNineButtons)
{
    open_main_menu();
    Shot shot = draw();
    expect_like_stored(shot, "menu_main.png");
    // The list's length and the number of drawn items are both compared with MAIN_ITEMS, so
    // together they show that no main menu item is hidden.
    EXPECT_EQ(list_length(MENU_MAIN), MAIN_ITEMS);
    EXPECT_EQ(expect_items_at_their_centres(MENU_MAIN), MAIN_ITEMS);
    // "New Race" is selected: bright beside its label; "Quit" dim.
    const WidgetRect &first = menu_buttons.main[0].rect, &quit = menu_buttons.main[8].rect;
    // Four pixels in from the right edge, at mid height, the sample falls on the button's
    // background and not on its text.
    EXPECT_GT(shot.brightness(first.x1 - 4, (first.y0 + first.y1) / 2), 150);
    EXPECT_LT(shot.brightness(quit.x1 - 4, (quit.y0 + quit.y1) / 2), 150);
    EXPECT_LT(first.y1, quit.y0) << "top to bottom in item order";
}

// The clock is set by hand, so the fade is tested without waiting. The text is whole up to 9 s,
// then its alpha is 10 minus the clock, down to 0: 0.25 at 9.75 s.
TEST_F(MenuOnScreen, TheDisclaimerShowsForNineSecondsAndIsGoneAtTen)
{
    open_main_menu();
    // Its two lines are the 38th and 39th of 40.
    const int top = H * 37 / 40, bottom = H * 39 / 40 + 1;
    game_clock = 0;
    Shot shown = draw();
    game_clock = 9;
    Shot nine = draw();
    game_clock = 9.5;
    Shot fading = draw();
    game_clock = 10;
    Shot gone = draw();
    // The picture at 10 s has no text and serves as the background, so the pixels that differ from
    // it are the text's own. The counts below are measured the same way.
    long text = shot_changes(shown, gone, 0, top, W, bottom);
    EXPECT_GT(text, 100) << "the text is there at first";
    EXPECT_EQ(shot_changes(shown, nine, 0, top, W, bottom), 0) << "still whole at 9 s";
    long half = shot_changes(fading, gone, 0, top, W, bottom);
    EXPECT_GT(half, 0);
    // A half faded text can change as many pixels as the whole one but not more, since the letters
    // cover the same places.
    EXPECT_LE(half, text);
    EXPECT_EQ(shot_changes(shown, gone, 0, 0, W, top), 0) << "nothing else changes";
    EXPECT_FLOAT_EQ(menu_disclaimer_alpha(9.75), 0.25f);
    EXPECT_FLOAT_EQ(menu_disclaimer_alpha(11), 0.0f);
}

TEST_F(MenuOnScreen, NewRaceShowsItsSettingsAndTheFortyGates)
{
    open(0, MENU_NEW_RACE);
    // Set before the shot, so the stored picture does not depend on what the slot held earlier.
    settings.slot[0].index = 1; // the player on gate 1, as the defaults have it
    Shot shot = draw();
    expect_like_stored(shot, "menu_new_race.png");
    EXPECT_EQ(list_length(MENU_NEW_RACE), NEW_RACE_ITEMS);
    EXPECT_EQ(expect_items_at_their_centres(MENU_NEW_RACE), NEW_RACE_ITEMS);
    // The settings column starts on the Back button's row; gate 21 beside gate 1.
    EXPECT_EQ(track_choice.rect.y0, menu_buttons.new_race_back.rect.y0);
    EXPECT_GT(track_choice.rect.x0, menu_buttons.new_race_back.rect.x1);
    // Slot 20 is on slot 0's row and to its right, so the forty gates stand in two columns of
    // twenty.
    EXPECT_EQ(settings.slot[20].rect.y0, settings.slot[0].rect.y0);
    EXPECT_GT(settings.slot[20].rect.x0, settings.slot[0].rect.x1);
    EXPECT_GT(settings.slot[0].rect.y0, settings.laps.rect.y1) << "the gates below the settings";
}

TEST_F(MenuOnScreen, TheStartButtonIsGreen)
{
    open(3, MENU_TIME_TRIAL);
    Shot plain = draw();
    expect_like_stored(plain, "menu_time_trial.png");
    EXPECT_EQ(expect_items_at_their_centres(MENU_TIME_TRIAL), TIME_TRIAL_ITEMS);
    const WidgetRect &r = menu_buttons.time_trial_start.rect;
    // Bytes 0 and 1 of a pixel are red and green. The pointer reaches into the shot, so plain must
    // live until the last comparison with p.
    const uint8_t *p = plain.pixel(r.x1 - 4, (r.y0 + r.y1) / 2);
    EXPECT_GT(p[1], p[0] + 20) << "green";
    press(menu_keys.down);
    ASSERT_EQ(menu_selected, TIME_TRIAL_ITEM_START);
    Shot selected = draw();
    const uint8_t *q = selected.pixel(r.x1 - 4, (r.y0 + r.y1) / 2);
    // Compares the same pixel in two shots: the selection must raise the green by more than 40
    // steps out of 255, so a change of red or blue alone would not pass.
    EXPECT_GT(q[1], p[1] + 40) << "brighter green when selected";
}

TEST_F(MenuOnScreen, PlaybackRaceListsThePagesDemos)
{
    const char *names[] = {"default", "lastlap", "fastlap"};
    for (int k = 0; k < 3; k++)
        demo_entries[k].label = names[k]; // the first page, as start-up fills it
    open(1, MENU_PLAYBACK);
    // One press more than the first entry's number ends on the second demo, "lastlap", which is
    // the selected one in the stored picture.
    for (int i = 0; i < PLAYBACK_ITEM_ENTRY_1 + 1; i++)
        press(menu_keys.down);
    ASSERT_EQ(menu_selected, PLAYBACK_ITEM_ENTRY_1 + 1);
    Shot shot = draw();
    expect_like_stored(shot, "menu_playback.png");
    EXPECT_EQ(list_length(MENU_PLAYBACK), PLAYBACK_ITEMS);
    // Four fixed items and three demos are drawn. The page has 20 entries, so 17 stay hidden, and
    // the loop below checks them one by one.
    EXPECT_EQ(expect_items_at_their_centres(MENU_PLAYBACK), 4 + 3) << "the 17 empty entries";
    for (int k = 3; k < MENU_LIST_ENTRIES; k++)
        EXPECT_TRUE(cleared(&demo_entries[k].rect)) << k;
    EXPECT_EQ(settings.playback_mode.rect.y0, menu_buttons.playback_back.rect.y0)
        << "the mode beside Back";
}

TEST_F(MenuOnScreen, AChooserPageOfSevenEntriesHasOnlySevenToHit)
{
    // Static because track_choice still points at this array after the test body has ended, until
    // TearDown clears it.
    static const char *const names[] = {"Rabbit Hill", "Dusty Flats", "Quarry", "Pine Ridge",
                                        "Mud Bowl",    "Red Rock",    "Sandpit"};
    track_choice.choices = names;
    track_choice.count = 7;
    open(0, MENU_NEW_RACE);
    choose(NEW_RACE_ITEM_TRACK);
    ASSERT_EQ(menu_screen, MENU_CHOOSER);
    EXPECT_STREQ(chooser_title.label, "Choose Track");
    Shot shot = draw();
    expect_like_stored(shot, "menu_chooser.png");
    // Three fixed items and the seven tracks. The rest of the page's entries must not count as
    // drawn.
    EXPECT_EQ(expect_items_at_their_centres(MENU_CHOOSER), 3 + 7);
    // Below the seventh entry, down to Next Page, the cursor finds nothing but Next Page.
    const WidgetRect &seventh = chooser_entries[6].rect, &next = menu_buttons.chooser_next.rect;
    cursor_x = (seventh.x0 + seventh.x1) / 2;
    // The loop variable is the cursor global itself, so each pass moves the cursor down one pixel
    // for the hit test. It starts just below the seventh entry and stops above Next Page; -1 means
    // nothing was hit.
    for (cursor_y = seventh.y1 + 1; cursor_y < next.y0; cursor_y++)
        EXPECT_EQ(widget_hit_test(menu_hit_lists[MENU_CHOOSER]), -1) << cursor_y;
}

TEST_F(MenuOnScreen, ThePointsSeriesListHidesPageButtonsItCannotUse)
{
    const char *names[] = {"Summer Series", "Winter Cup", "Rookie Run"};
    // With 20 series to a page, 41 fill two pages and put one on a third. That is the smallest
    // list whose middle page needs both Prev and Next.
    std::vector<Series> list(41);
    for (size_t i = 0; i < list.size(); i++)
        list[i].name = names[i % 3];
    // The menu reads this local vector through a global pointer, so the pointer must be set back
    // to null before the test returns.
    series_list = list.data();
    struct Case {
        int page, count;
        bool prev, next;
    } cases[] = {{0, 20, false, false},
                 {0, 25, false, true},
                 {1, 25, true, false},
                 {0, 0, false, false},
                 {1, 41, true, true}};
    for (const Case &c : cases) {
        series_page = c.page; // where the list was left
        series_count = c.count;
        open(2, MENU_SERIES_LIST);
        // Page 1 of 25 leaves 25 - 20 = 5 entries. Page 1 of 41 leaves 21, which is cut to a full
        // page of 20.
        int on_page = c.count - 20 * c.page;
        on_page = on_page > 20 ? 20 : on_page;
        // NE between two bools holds when exactly one is true, so a button must be hidden if it is
        // not wanted and drawn if it is.
        EXPECT_NE(cleared(&menu_buttons.series_prev.rect), c.prev) << c.page << " of " << c.count;
        EXPECT_NE(cleared(&menu_buttons.series_next.rect), c.next) << c.page << " of " << c.count;
        // The Back button, the entries, and each page button that applies, the bools adding 0 or
        // 1. Page 1 of 41 gives 1 + 20 + 1 + 1 = 23.
        EXPECT_EQ(expect_items_at_their_centres(MENU_SERIES_LIST), 1 + on_page + c.prev + c.next);
    }
    series_page = 0;
    series_count = 25;
    open(2, MENU_SERIES_LIST);
    press(menu_keys.down);
    ASSERT_EQ(menu_selected, SERIES_LIST_ITEM_ENTRY_1) << "the hidden Prev Page is passed over";
    expect_like_stored(draw(), "menu_series_list.png");
    series_list = nullptr;
    series_count = 0;
}

// Large enough to read the standings table at two thirds of a menu line.
struct LargeMenuOnScreen : MenuOnScreen {
    void SetUp() override
    {
        // The size must be set before the base set-up runs, because the window already exists when
        // that returns.
        W = 640;
        H = 480;
        MenuOnScreen::SetUp();
    }
};

TEST_F(LargeMenuOnScreen, TheSeriesEventShowsTheNextEventAndTheStandings)
{
    // Two robots and the player; rounds of one, two and one motos, three of four events run.
    SeriesEvent events[4] = {};
    const char *names[4] = {"Opening Moto", "Valley Moto 1", "Valley Moto 2", "Finale"};
    // A 1 marks the last moto of a round, so 1, 0 1, 1 reads as rounds of one, two and one.
    const int ends[4] = {1, 0, 1, 1};
    const int finishes[4][3] = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}, {0, 1, 2}};
    const int overall[4][3] = {{0, 1, 2}, {0, 0, 0}, {2, 0, 1}, {0, 1, 2}};
    for (int e = 0; e < 4; e++) {
        events[e].name = names[e];
        // Points are filled in only where a round ends. Valley Moto 1 keeps the zeros from its
        // initialiser, as its round is not decided until Valley Moto 2.
        if (ends[e]) {
            events[e].round_points[0] = 25;
            events[e].round_points[1] = 22;
            events[e].round_points[2] = 20;
        }
        for (int r = 0; r < 3; r++) {
            events[e].finish_positions[r] = finishes[e][r];
            events[e].round_positions[r] = overall[e][r];
        }
    }
    Series series = {};
    series.name = "Summer Series";
    series.event_count = 4;
    series.events = events;
    // Three events are done, so the next one is events[3], "Finale".
    series.completed = 3;
    series.robot_count = 2;
    series.robot_numbers[0] = 12;
    series.robot_numbers[1] = 7;
    series_list = &series;
    series_count = 1;
    open(2, MENU_SERIES_LIST);
    choose(SERIES_LIST_ITEM_ENTRY_1);
    ASSERT_EQ(menu_screen, MENU_SERIES_EVENT);
    ASSERT_EQ(series_selected, 0);
    Shot next = draw();
    expect_like_stored(next, "menu_series_event.png");
    EXPECT_EQ(expect_items_at_their_centres(MENU_SERIES_EVENT), SERIES_EVENT_ITEMS);
    const WidgetRect &enter = menu_buttons.series_event[SERIES_EVENT_ITEM_ENTER].rect;
    const uint8_t *p = next.pixel(enter.x1 - 4, (enter.y0 + enter.y1) / 2);
    EXPECT_GT(p[1], p[0] + 20) << "Enter Next Event is green";

    // The menu reads this same object through series_list, so changing it here is enough for the
    // next draw to find no event left.
    series.completed = 4; // the band names the final standings instead
    const WidgetRect &reset = menu_buttons.series_event[SERIES_EVENT_ITEM_RESET].rect;
    // The band lies one button height below Reset and is one button high. With Reset from 100 to
    // 120 it runs from 140 to 160.
    int band = reset.y1 + (reset.y1 - reset.y0);
    EXPECT_GT(shot_changes(next, draw(), 0, band, W, band + (reset.y1 - reset.y0)), 20);
    series_list = nullptr;
    series_count = 0;
}

// The setup screens, Multiplayer and the quit screen, each the way a player gets there.
TEST_F(MenuOnScreen, TheSetupScreensShowEveryItem)
{
    // A then_item of -1 means the main menu item opens the screen itself. Otherwise the path goes
    // through Bike Setup, and then_item is chosen there.
    struct Case {
        int main_item, then_item, screen, items;
        const char *picture;
    } cases[] = {
        {MAIN_ITEM_BIKE_SETUP, -1, MENU_BIKE_SETUP, BIKE_SETUP_ITEMS, "menu_bike_setup.png"},
        {MAIN_ITEM_BIKE_SETUP, BIKE_SETUP_ITEM_SUSPENSION, MENU_SUSPENSION, SUSPENSION_ITEMS,
         "menu_suspension.png"},
        {MAIN_ITEM_BIKE_SETUP, BIKE_SETUP_ITEM_ADVANCED_STABILITY, MENU_STABILITY, STABILITY_ITEMS,
         "menu_stability.png"},
        {MAIN_ITEM_CONTROLS, -1, MENU_CONTROLS, CONTROLS_ITEMS, "menu_controls.png"},
        {MAIN_ITEM_GRAPHICS, -1, MENU_GRAPHICS, GRAPHICS_ITEMS, "menu_graphics.png"},
        {MAIN_ITEM_MULTIPLAYER, -1, MENU_MULTIPLAYER, MULTIPLAYER_ITEMS, "menu_multiplayer.png"},
    };
    // The driver offers framebuffer objects but no shaders, while the shader setting is on.
    fbo_detected = 1;
    shaders_detected = 0;
    // The settings are global, so the player's shader choice is kept here and put back after the
    // loop.
    int shader_setting = settings.use_shader.index;
    settings.use_shader.index = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.picture);
        if (c.then_item < 0) {
            open(c.main_item, c.screen);
        } else {
            open(c.main_item, MENU_BIKE_SETUP);
            choose(c.then_item);
            ASSERT_EQ(menu_screen, c.screen);
        }
        expect_like_stored(draw(), c.picture);
        EXPECT_EQ(list_length(c.screen), c.items);
        EXPECT_EQ(expect_items_at_their_centres(c.screen), c.items);
    }
    settings.use_shader.index = shader_setting;
    fbo_detected = shaders_detected = 0;
}

TEST_F(MenuOnScreen, TheQuitScreenAsksForAKey)
{
    open(MAIN_ITEM_QUIT, MENU_QUIT);
    Shot shot = draw();
    expect_like_stored(shot, "menu_quit.png");
    EXPECT_EQ(menu_hit_lists[MENU_QUIT], nullptr) << "nothing to point at";
}

// Which bike is chosen decides the read-outs: a name without a definition has none, while the
// sliders are the same.
TEST_F(MenuOnScreen, SuspensionReadOutsNeedTheBikesDefinition)
{
    open(MAIN_ITEM_BIKE_SETUP, MENU_BIKE_SETUP);
    choose(BIKE_SETUP_ITEM_SUSPENSION);
    ASSERT_EQ(menu_screen, MENU_SUSPENSION);
    // The first shot must have read-outs to lose. With a bike lacking a definition both shots
    // would look alike and the comparison would mean nothing.
    ASSERT_NE(bikedef_find(settings.bike.choices[settings.bike.index]), nullptr);
    Shot known = draw();
    const char *const *names = settings.bike.choices;
    static const char *const unknown_names[] = {"hb450(1999)"};
    // The list of names is swapped for one with a single unknown bike, and the index goes to 0 to
    // stay within it. Both are put back before the checks.
    settings.bike.choices = unknown_names;
    int index = settings.bike.index;
    settings.bike.index = 0;
    Shot unknown = draw();
    settings.bike.choices = names;
    settings.bike.index = index;

    for (int i = 0; i < SUSPENSION_ITEMS - SUSPENSION_ITEM_SLIDER_1; i++) {
        int item = SUSPENSION_ITEM_SLIDER_1 + i;
        // The table holds pointers to members of settings, in item order from the first slider, so
        // i picks the slider and its rect together.
        const WidgetRect &r = (settings.*menu_suspension_sliders[i]).rect;
        char text[64];
        // Called only to learn whether this row has a read-out at all. The value 50 does not
        // matter, and the text goes into the failure message.
        int has = menu_suspension_readout(bikedef_find("av250(2009)"), item, 50, text, sizeof text);
        long changed = shot_changes(known, unknown, r.x0, r.y0, r.x1, r.y1);
        if (has)
            EXPECT_GT(changed, 0) << "row " << item << ": " << text;
        else
            EXPECT_EQ(changed, 0) << "row " << item;
    }
}

// The digits after the point and the unit after the space of a read-out.
int decimals(const char *text, std::string *unit)
{
    // For "0.450 kg/mm" this returns 3 and sets unit to "kg/mm". Without a point it returns -1 and
    // leaves unit alone; without a space after the digits the unit is empty.
    const char *point = strchr(text, '.');
    if (!point)
        return -1;
    int n = 0;
    while (point[1 + n] >= '0' && point[1 + n] <= '9')
        n++;
    *unit = point[1 + n] == ' ' ? point + 2 + n : "";
    return n;
}

TEST(SuspensionReadOut, ShowsEachRowInItsUnitsAndDecimals)
{
    const BikeDef *def = bikedef_find("av250(2009)");
    ASSERT_NE(def, nullptr);
    // Spring, preload and oil level sliders run in percent, so 50 is passed to the bike functions
    // as 0.5. The sprocket sliders are teeth added to the bike's own count, so -3 means three
    // fewer.
    struct Case {
        int slider; // from the first slider
        double value;
        int decimals;
        const char *unit;
        double expected;
    } cases[] = {
        {2, 50, 3, "kg/mm", bikedef_fork_spring_kgmm(def, 0.5f)},
        {3, 25, 2, "mm", bikedef_fork_preload_mm(def, 0.25f)},
        {4, 100, 2, "mm", bikedef_fork_oil_level_mm(def, 1.0f)},
        {7, 50, 2, "kg/mm", bikedef_shock_spring_kgmm(def, 0.5f)},
        {8, 0, 2, "mm", bikedef_shock_preload_mm(def, 0.0f)},
        {9, 2, 2, "teeth", bikedef_front_sprocket(def) + 2.0},
        {10, -3, 2, "teeth", bikedef_rear_sprocket(def) - 3.0},
    };
    for (const Case &c : cases) {
        char text[64];
        int item = SUSPENSION_ITEM_SLIDER_1 + c.slider;
        ASSERT_TRUE(menu_suspension_readout(def, item, c.value, text, sizeof text)) << item;
        std::string unit;
        EXPECT_EQ(decimals(text, &unit), c.decimals) << item << ": " << text;
        EXPECT_EQ(unit, c.unit) << item << ": " << text;
        // atof() stops at the space before the unit, so it reads just the number.
        EXPECT_NEAR(atof(text), c.expected, 0.01) << item << ": " << text;
    }
    // The text starts as "x" so that the empty string found after the loop must have been written
    // by the calls that returned false.
    char text[64] = "x";
    for (int slider : {0, 1, 5, 6, 11, 15})
        EXPECT_FALSE(
            menu_suspension_readout(def, SUSPENSION_ITEM_SLIDER_1 + slider, 50, text, sizeof text))
            << slider;
    EXPECT_STREQ(text, "");
    EXPECT_FALSE(
        menu_suspension_readout(nullptr, SUSPENSION_ITEM_SLIDER_1 + 2, 50, text, sizeof text));
    EXPECT_STREQ(text, "");
}

TEST(RosterText, IsCutToItsLengthAndEmptyWhenMissing)
{
    // Eight bytes hold seven characters and the end mark, so the last case is cut to "a long " by
    // the buffer although its max_length is 63. "1234" is cut by max_length instead.
    char out[8];
    struct Case {
        const char *source;
        int max_length;
        const char *expected;
    } cases[] = {{"12", 3, "12"},
                 {"1234", 3, "123"},
                 {nullptr, 3, ""},
                 {"%s%n%d", 63, "%s%n%d"},
                 {"a long rider name", 63, "a long "}};
    for (const Case &c : cases) {
        menu_roster_text(c.source, c.max_length, out, sizeof out);
        EXPECT_STREQ(out, c.expected) << (c.source ? c.source : "null");
    }
}

// Online and racing, the Multiplayer screen lists the server's riders under the server field.
TEST_F(LargeMenuOnScreen, TheMultiplayerRosterShowsOnlyWhileRacingOnline)
{
    open(MAIN_ITEM_MULTIPLAYER, MENU_MULTIPLAYER);
    Shot offline = draw();
    EXPECT_STREQ(menu_buttons.multiplayer_connect.label, "Connect");
    net_socket = 7; // only drawn from, never used
    net_slot_kinds[0] = GATE_HUMAN;
    net_slot_kinds[3] = GATE_NETWORK;
    net_riders[0].name = "Sam";
    net_riders[0].bike_name = "av250(2009)";
    snprintf(net_riders[0].number, sizeof net_riders[0].number, "7");
    // The format signs must appear as plain text, and the length tests that the name is cut to its
    // column.
    net_riders[3].name = "%s%n a rider whose name runs on far past the edge of the roster table";
    net_riders[3].bike_name = "no such bike";
    snprintf(net_riders[3].number, sizeof net_riders[3].number, "1234567");
    net_pings[3] = 13; // 101.5625 ms
    // One state short of racing: the open socket already turns the button into Disconnect, but the
    // roster must not show yet.
    net_state = NET_RACING - 1;
    Shot connecting = draw();
    EXPECT_STREQ(menu_buttons.multiplayer_connect.label, "Disconnect");
    const WidgetRect &field = settings.server_name.rect;
    // The comparison starts below the server field, which leaves out the changed button label and
    // covers the area where the roster will appear.
    EXPECT_EQ(shot_changes(offline, connecting, 0, field.y1 + 1, W, H), 0)
        << "no roster while connecting";
    net_state = NET_RACING;
    Shot racing = draw();
    expect_like_stored(racing, "menu_multiplayer_roster.png");
    EXPECT_GT(shot_changes(connecting, racing, 0, field.y1 + 1, W, H), 500);

    // The network state is global too. A socket or rider left here would make later tests draw as
    // if online.
    net_socket = -1;
    net_state = 0;
    net_slot_kinds[0] = net_slot_kinds[3] = 0;
    net_pings[3] = 0;
    net_riders[0] = net_riders[3] = NetRider{};
}

// The Chat key opens the console over the game: the last 50 log lines above the command line,
// and the marker row in place of the newest line while scrolled back.
TEST_F(LargeMenuOnScreen, TheConsoleShowsTheLogAndTheCommandLine)
{
    memset(&message_log, 0, sizeof message_log);
    console_reset();
    for (const char *line : {"Welcome to the console\n", "Spy mode ON\n", "the newest line\n"})
        msg_print(line);
    // The player's Chat key is kept and "t" bound in its place, so the test does not depend on the
    // settings. The old code is put back at the end.
    int32_t chat = settings.console_key.key_code;
    ASSERT_TRUE(kova_button_lookup(window, &settings.console_key.key_code, "t"));
    press(settings.console_key.key_code);
    ASSERT_EQ(menu_screen, MENU_CONSOLE);
    widget_text_set(&console_line, "/togglespy");
    Shot shot = draw();
    expect_like_stored(shot, "menu_console.png");
    EXPECT_EQ(expect_items_at_their_centres(MENU_CONSOLE), 1);

    // The bottom log row sits a line above the command line.
    const WidgetRect &field = console_line.rect;
    // The field is one text line high, so its height serves as the line height. With the field at
    // 400 and a height of 12, the rows compared below run from 376 to 400.
    int line = field.y1 - field.y0;
    console_scroll = 1;
    Shot scrolled = draw();
    EXPECT_GT(shot_changes(shot, scrolled, 0, field.y0 - 2 * line, W, field.y0), 20);
    EXPECT_EQ(shot_changes(shot, scrolled, 0, field.y0, W, H), 0) << "the command line stays";

    console_reset();
    widget_text_set(&console_line, "");
    memset(&message_log, 0, sizeof message_log);
    settings.console_key.key_code = chat;
}

} // namespace
