// The menu screens on screen, each reached with the menu keys from the main menu that Esc opens:
// each against a stored picture, its hit list against what is drawn, the hidden entries and page
// buttons that can never be hit, and the main menu's fading disclaimer.
#include "race/series.h"
#include "services/util/message.h"
#include "shell/frame_loop.h"
#include "shell/menu.h"
#include "shell/menu_screens.h"
#include "shell/settings.h"
#include "tests/shell/shell_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char *const TRACKS[] = {"Rabbit Hill", "Dusty Flats"};

struct MenuOnScreen : ShellScreen {
    FrameLoop loop;
    void SetUp() override
    {
        ShellScreen::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        menu_keys_lookup(window);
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
        int tick_screen = menu_screen;
        frame_loop_event(&loop, code, 1, &tick_screen);
        frame_loop_event(&loop, code, 0, &tick_screen);
        menu_screen_changed = 0;
        draw();
    }
    // Esc in the game opens the main menu.
    void open_main_menu()
    {
        menu_screen = MENU_NONE;
        press(menu_keys.esc);
        ASSERT_EQ(menu_screen, MENU_MAIN);
    }
    // Down to the item, then enter.
    void choose(int item)
    {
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
        ASSERT_EQ(menu_selected, 0);
    }
    Shot draw()
    {
        clear_view();
        menu_draw();
        return shot();
    }
};

bool cleared(const WidgetRect *r)
{
    return r->x0 == -1 && r->y0 == -1 && r->x1 == -1 && r->y1 == -1;
}

// Every drawn item is found by the hover test at its own centre, inside the window; returns
// the number of drawn items.
int expect_items_at_their_centres(int screen)
{
    WidgetRect *const *list = menu_hit_lists[screen];
    EXPECT_NE(list, nullptr);
    if (!list)
        return 0;
    int drawn = 0;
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
        cursor_x = (r->x0 + r->x1) / 2;
        cursor_y = (r->y0 + r->y1) / 2;
        EXPECT_EQ(widget_hit_test(list), i) << "item " << i;
    }
    return drawn;
}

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
    EXPECT_EQ(list_length(MENU_MAIN), MAIN_ITEMS);
    EXPECT_EQ(expect_items_at_their_centres(MENU_MAIN), MAIN_ITEMS);
    // "New Race" is selected: bright beside its label; "Quit" dim.
    const WidgetRect &first = menu_buttons.main[0].rect, &quit = menu_buttons.main[8].rect;
    EXPECT_GT(shot.brightness(first.x1 - 4, (first.y0 + first.y1) / 2), 150);
    EXPECT_LT(shot.brightness(quit.x1 - 4, (quit.y0 + quit.y1) / 2), 150);
    EXPECT_LT(first.y1, quit.y0) << "top to bottom in item order";
}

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
    long text = shot_changes(shown, gone, 0, top, W, bottom);
    EXPECT_GT(text, 100) << "the text is there at first";
    EXPECT_EQ(shot_changes(shown, nine, 0, top, W, bottom), 0) << "still whole at 9 s";
    long half = shot_changes(fading, gone, 0, top, W, bottom);
    EXPECT_GT(half, 0);
    EXPECT_LE(half, text);
    EXPECT_EQ(shot_changes(shown, gone, 0, 0, W, top), 0) << "nothing else changes";
    EXPECT_FLOAT_EQ(menu_disclaimer_alpha(9.75), 0.25f);
    EXPECT_FLOAT_EQ(menu_disclaimer_alpha(11), 0.0f);
}

TEST_F(MenuOnScreen, NewRaceShowsItsSettingsAndTheFortyGates)
{
    open(0, MENU_NEW_RACE);
    settings.slot[0].index = 1; // the player on gate 1, as the defaults have it
    Shot shot = draw();
    expect_like_stored(shot, "menu_new_race.png");
    EXPECT_EQ(list_length(MENU_NEW_RACE), NEW_RACE_ITEMS);
    EXPECT_EQ(expect_items_at_their_centres(MENU_NEW_RACE), NEW_RACE_ITEMS);
    // The settings column starts on the Back button's row; gate 21 beside gate 1.
    EXPECT_EQ(track_choice.rect.y0, menu_buttons.new_race_back.rect.y0);
    EXPECT_GT(track_choice.rect.x0, menu_buttons.new_race_back.rect.x1);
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
    const uint8_t *p = plain.pixel(r.x1 - 4, (r.y0 + r.y1) / 2);
    EXPECT_GT(p[1], p[0] + 20) << "green";
    press(menu_keys.down);
    ASSERT_EQ(menu_selected, TIME_TRIAL_ITEM_START);
    Shot selected = draw();
    const uint8_t *q = selected.pixel(r.x1 - 4, (r.y0 + r.y1) / 2);
    EXPECT_GT(q[1], p[1] + 40) << "brighter green when selected";
}

TEST_F(MenuOnScreen, PlaybackRaceListsThePagesDemos)
{
    const char *names[] = {"default", "lastlap", "fastlap"};
    for (int k = 0; k < 3; k++)
        demo_entries[k].label = names[k]; // the first page, as start-up fills it
    open(1, MENU_PLAYBACK);
    for (int i = 0; i < PLAYBACK_ITEM_ENTRY_1 + 1; i++)
        press(menu_keys.down);
    ASSERT_EQ(menu_selected, PLAYBACK_ITEM_ENTRY_1 + 1);
    Shot shot = draw();
    expect_like_stored(shot, "menu_playback.png");
    EXPECT_EQ(list_length(MENU_PLAYBACK), PLAYBACK_ITEMS);
    EXPECT_EQ(expect_items_at_their_centres(MENU_PLAYBACK), 4 + 3) << "the 17 empty entries";
    for (int k = 3; k < MENU_LIST_ENTRIES; k++)
        EXPECT_TRUE(cleared(&demo_entries[k].rect)) << k;
    EXPECT_EQ(settings.playback_mode.rect.y0, menu_buttons.playback_back.rect.y0)
        << "the mode beside Back";
}

TEST_F(MenuOnScreen, AChooserPageOfSevenEntriesHasOnlySevenToHit)
{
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
    EXPECT_EQ(expect_items_at_their_centres(MENU_CHOOSER), 3 + 7);
    // Below the seventh entry, down to Next Page, the cursor finds nothing but Next Page.
    const WidgetRect &seventh = chooser_entries[6].rect, &next = menu_buttons.chooser_next.rect;
    cursor_x = (seventh.x0 + seventh.x1) / 2;
    for (cursor_y = seventh.y1 + 1; cursor_y < next.y0; cursor_y++)
        EXPECT_EQ(widget_hit_test(menu_hit_lists[MENU_CHOOSER]), -1) << cursor_y;
}

TEST_F(MenuOnScreen, ThePointsSeriesListHidesPageButtonsItCannotUse)
{
    const char *names[] = {"Summer Series", "Winter Cup", "Rookie Run"};
    std::vector<Series> list(41);
    for (size_t i = 0; i < list.size(); i++)
        list[i].name = names[i % 3];
    series_list = list.data();
    struct Case {
        int page, count;
        bool prev, next;
    } cases[] = {{0, 20, false, false}, {0, 25, false, true}, {1, 25, true, false},
                 {0, 0, false, false},  {1, 41, true, true}};
    for (const Case &c : cases) {
        series_page = c.page; // where the list was left
        series_count = c.count;
        open(2, MENU_SERIES_LIST);
        int on_page = c.count - 20 * c.page;
        on_page = on_page > 20 ? 20 : on_page;
        EXPECT_NE(cleared(&menu_buttons.series_prev.rect), c.prev) << c.page << " of " << c.count;
        EXPECT_NE(cleared(&menu_buttons.series_next.rect), c.next) << c.page << " of " << c.count;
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
    const int ends[4] = {1, 0, 1, 1};
    const int finishes[4][3] = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}, {0, 1, 2}};
    const int overall[4][3] = {{0, 1, 2}, {0, 0, 0}, {2, 0, 1}, {0, 1, 2}};
    for (int e = 0; e < 4; e++) {
        events[e].name = names[e];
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

    series.completed = 4; // the band names the final standings instead
    const WidgetRect &reset = menu_buttons.series_event[SERIES_EVENT_ITEM_RESET].rect;
    int band = reset.y1 + (reset.y1 - reset.y0);
    EXPECT_GT(shot_changes(next, draw(), 0, band, W, band + (reset.y1 - reset.y0)), 20);
    series_list = nullptr;
    series_count = 0;
}

} // namespace
