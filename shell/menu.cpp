// Menu key handling: the menu state, the moves over a screen's items, the list chooser, the
// main menu and the dispatch to each screen family (menu_race, menu_setup, menu_multiplayer).
//
// Every press while a menu is open comes here (the frame loop drops releases and handles Esc
// itself). Up and down move the selection over the open screen's items, in the order the
// screens are drawn and hit-tested; on the paged lists the move skips what is not shown. Any
// other key goes to the selected item alone: a button acts on enter, keypad enter, space or a
// click inside it, choices, sliders and text fields take the key through their widgets. A
// button's rect is the one its screen stored in that screen's hit list when it was drawn, so a
// click counts only where the button was last seen.
//
// A screen that has just opened ignores the rest of the frame's keys (menu_screen_changed),
// which is what keeps the press that chose "Quit" from also answering the quit screen.
#include "shell/menu.h"

#include "bike/bike_controls.h"
#include "race/race_start.h"
#include "race/series.h"
#include "shell/console.h"
#include "shell/menu_local.h"
#include "shell/menu_screens.h"
#include "shell/skins.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// The menu state lives for the whole run.
static constexpr MenuState initial_menu_state(void)
{
    MenuState m = {};
    m.menu_screen = MENU_MAIN;
    m.server_history_cursor = -1;
    m.chooser_title = {"", {-1, -1, -1, -1}};
    m.chooser_return = MENU_MAIN;
    return m;
}
constinit MenuState menu_state = initial_menu_state();

MenuKeys &menu_keys = menu_state.menu_keys;
int &menu_screen = menu_state.menu_screen;
int &menu_selected = menu_state.menu_selected;
int &menu_screen_changed = menu_state.menu_screen_changed;
int &quit_requested = menu_state.quit_requested;
int &rotate_lineup = menu_state.rotate_lineup;
char (&server_history)[SERVER_HISTORY_LINES][SERVER_HISTORY_LINE_SIZE] = menu_state.server_history;
int &server_history_cursor = menu_state.server_history_cursor;
char (&net_server_name_buffer)[SERVER_HISTORY_LINE_SIZE] = menu_state.net_server_name_buffer;
int &demo_page = menu_state.demo_page;
WidgetButton (&demo_entries)[MENU_LIST_ENTRIES] = menu_state.demo_entries;
WidgetButton (&series_entries)[MENU_LIST_ENTRIES] = menu_state.series_entries;
SettingChoice *&chooser_source = menu_state.chooser_source;
int &chooser_page = menu_state.chooser_page;
WidgetButton (&chooser_entries)[MENU_LIST_ENTRIES] = menu_state.chooser_entries;
WidgetButton &chooser_title = menu_state.chooser_title;
int &chooser_return = menu_state.chooser_return;

// The items of each screen, by MenuScreen; 0 for a screen without items of its own.
static const int item_counts[MENU_SCREENS] = {
    MAIN_ITEMS,         NEW_RACE_ITEMS,   CHOOSER_ITEMS,     PLAYBACK_ITEMS,   SERIES_LIST_ITEMS,
    SERIES_EVENT_ITEMS, TIME_TRIAL_ITEMS, BIKE_SETUP_ITEMS,  SUSPENSION_ITEMS, STABILITY_ITEMS,
    CONTROLS_ITEMS,     GRAPHICS_ITEMS,   MULTIPLAYER_ITEMS,
};

struct MenuKeyName {
    int32_t *code;
    const char *name;
};

void menu_keys_lookup(PlatformWindow *window)
{
    const MenuKeyName names[] = {
        {&menu_keys.up, "up"},
        {&menu_keys.down, "down"},
        {&menu_keys.left, "left"},
        {&menu_keys.right, "right"},
        {&menu_keys.enter, "enter"},
        {&menu_keys.keypad_enter, "keypad enter"},
        {&menu_keys.esc, "esc"},
        {&menu_keys.pause, "pause"},
        {&menu_keys.cursor_left, "cursor-left"},
        {&menu_keys.cursor_right, "cursor-right"},
        {&menu_keys.page_up, "page up"},
        {&menu_keys.page_down, "page down"},
    };
    for (const MenuKeyName &key : names)
        if (!kova_button_lookup(window, key.code, key.name))
            *key.code = 0;
}

// A key that the platform does not know has code 0 and never matches.
int menu_is_key(int32_t code, int32_t key)
{
    return key != 0 && code == key;
}

int menu_is_enter(int32_t code)
{
    return menu_is_key(code, menu_keys.enter) || menu_is_key(code, menu_keys.keypad_enter);
}

void menu_go(int screen)
{
    menu_screen = screen;
    menu_selected = 0;
}

void menu_close(void)
{
    menu_screen = MENU_NONE;
}

// The rect the open screen last drew for item, or a rect no cursor is inside.
static WidgetRect item_rect(int item)
{
    WidgetRect *const *list =
        menu_screen >= 0 && menu_screen < MENU_SCREENS ? menu_hit_lists[menu_screen] : nullptr;
    for (int i = 0; list && list[i]; i++)
        if (i == item)
            return *list[i];
    return {-1, -1, -1, -1};
}

// The selected item as a button: whether this key presses it.
int menu_item_pressed(int32_t code)
{
    WidgetButton button = {nullptr, item_rect(menu_selected)};
    return widget_button_key(&button, code);
}

Bike *menu_own_bike(void)
{
    if (viewed_slot < 0 || viewed_slot >= MAX_RIDERS || rider_kinds[viewed_slot] != SLOT_PLAYER)
        return nullptr;
    return rider_bikes[viewed_slot];
}

void menu_apply_options_to_own_bike(void)
{
    Bike *bike = menu_own_bike();
    if (!bike)
        return;
    BikeOptions options;
    bike_options_from_settings(&options);
    bike_apply_options(bike, &options);
}

int menu_list_pages(int count)
{
    int pages = (count + MENU_LIST_ENTRIES - 1) / MENU_LIST_ENTRIES;
    return pages > 1 ? pages : 1;
}

int menu_clamp_page(int page, int count)
{
    int last = menu_list_pages(count) - 1;
    return page < 0 ? 0 : (page > last ? last : page);
}

void menu_fill_page(WidgetButton entries[MENU_LIST_ENTRIES], const char *const *names, int count,
                    int page)
{
    for (int k = 0; k < MENU_LIST_ENTRIES; k++) {
        int i = MENU_LIST_ENTRIES * page + k;
        entries[k].label = names && i < count ? names[i] : nullptr;
    }
}

void menu_fill_series_entries(void)
{
    series_page = menu_clamp_page(series_page, series_count);
    for (int k = 0; k < MENU_LIST_ENTRIES; k++) {
        int i = MENU_LIST_ENTRIES * series_page + k;
        series_entries[k].label = i < series_count ? series_list[i].name : nullptr;
    }
}

// Whether moving the selection passes over item: the empty entries of a short page and, on the
// Points Series list, the page buttons that are not shown.
static int item_skipped(int item)
{
    switch (menu_screen) {
    case MENU_CHOOSER:
        return item >= CHOOSER_ITEM_ENTRY_1 && item < CHOOSER_ITEM_NEXT_PAGE &&
               !chooser_entries[item - CHOOSER_ITEM_ENTRY_1].label;
    case MENU_PLAYBACK:
        return item >= PLAYBACK_ITEM_ENTRY_1 && item < PLAYBACK_ITEM_NEXT_PAGE &&
               !demo_entries[item - PLAYBACK_ITEM_ENTRY_1].label;
    case MENU_SERIES_LIST:
        if (item == SERIES_LIST_ITEM_PREV_PAGE)
            return series_page == 0;
        if (item == SERIES_LIST_ITEM_NEXT_PAGE)
            return series_page >= menu_list_pages(series_count) - 1;
        return item >= SERIES_LIST_ITEM_ENTRY_1 &&
               !series_entries[item - SERIES_LIST_ITEM_ENTRY_1].label;
    default:
        return 0;
    }
}

// From item onward in the direction of step, the first item not skipped; -1 past the ends.
static int first_shown(int item, int step, int last)
{
    while (item >= 0 && item <= last && item_skipped(item))
        item += step;
    return item >= 0 && item <= last ? item : -1;
}

// Up (-1) or down (+1). A move that runs off the end over skipped items turns back.
static void move_selection(int step)
{
    int last = menu_screen >= 0 && menu_screen < MENU_SCREENS ? item_counts[menu_screen] - 1 : -1;
    if (last < 0)
        return;
    int item = menu_selected + step;
    item = item < 0 ? 0 : (item > last ? last : item);
    int shown = first_shown(item, step, last);
    if (shown < 0)
        shown = first_shown(item, -step, last);
    if (shown >= 0)
        menu_selected = shown;
}

// Opens the list chooser over the open screen for choice, on its first page.
static void menu_open_chooser(SettingChoice *choice, const char *title)
{
    chooser_return = menu_screen;
    chooser_title.label = title;
    chooser_source = choice;
    chooser_page = 0;
    menu_fill_page(chooser_entries, choice->choices, choice->count, 0);
    menu_go(MENU_CHOOSER);
}

// A choice whose pressing opens the chooser: the mouse button opens it wherever the cursor is.
void menu_choice_or_chooser(SettingChoice *choice, int32_t code, const char *title)
{
    if (menu_is_enter(code) || code == MENU_KEY_SPACE || menu_is_key(code, menu_keys.cursor_left))
        menu_open_chooser(choice, title);
    else
        widget_choice_key(choice, code);
}

static void chooser_key(int32_t code)
{
    SettingChoice *source = chooser_source;
    int item = menu_selected;
    int count = source ? source->count : 0;
    if (item == CHOOSER_ITEM_CANCEL) {
        if (menu_item_pressed(code))
            menu_go(chooser_return);
    } else if (item == CHOOSER_ITEM_PREV_PAGE || item == CHOOSER_ITEM_NEXT_PAGE) {
        if (!menu_item_pressed(code))
            return;
        chooser_page =
            menu_clamp_page(chooser_page + (item == CHOOSER_ITEM_PREV_PAGE ? -1 : 1), count);
        menu_fill_page(chooser_entries, source ? source->choices : nullptr, count, chooser_page);
    } else {
        int k = item - CHOOSER_ITEM_ENTRY_1;
        if (k < 0 || k >= MENU_LIST_ENTRIES || !chooser_entries[k].label || !widget_button_key(&chooser_entries[k], code))
            return;
        if (source)
            source->index = MENU_LIST_ENTRIES * chooser_page + k;
        menu_go(chooser_return);
    }
}

void menu_key_main(int32_t code)
{
    static const int targets[MAIN_ITEMS] = {
        MENU_NEW_RACE,   MENU_PLAYBACK, MENU_SERIES_LIST, MENU_TIME_TRIAL, MENU_MULTIPLAYER,
        MENU_BIKE_SETUP, MENU_GRAPHICS, MENU_CONTROLS,    MENU_QUIT,
    };
    int item = menu_selected;
    if (item < 0 || item >= MAIN_ITEMS || !menu_item_pressed(code))
        return;
    if (targets[item] == MENU_SERIES_LIST)
        menu_fill_series_entries();
    menu_go(targets[item]);
    if (targets[item] == MENU_QUIT)
        menu_screen_changed = 1; // the same press must not answer the quit screen
}

void menu_key(int32_t code)
{
    if (menu_screen_changed)
        return;
    if (menu_screen == MENU_QUIT) {
        quit_requested = 1;
        return;
    }
    if (menu_screen == MENU_CONSOLE) {
        console_key(code);
        return;
    }
    if (menu_is_key(code, menu_keys.down) || menu_is_key(code, menu_keys.up)) {
        move_selection(menu_is_key(code, menu_keys.down) ? 1 : -1);
        return;
    }
    switch (menu_screen) {
    case MENU_MAIN:
        menu_key_main(code);
        break;
    case MENU_NEW_RACE:
        menu_key_new_race(code);
        break;
    case MENU_CHOOSER:
        chooser_key(code);
        break;
    case MENU_PLAYBACK:
        menu_key_playback(code);
        break;
    case MENU_SERIES_LIST:
        menu_key_series_list(code);
        break;
    case MENU_SERIES_EVENT:
        menu_key_series_event(code);
        break;
    case MENU_TIME_TRIAL:
        menu_key_time_trial(code);
        break;
    case MENU_BIKE_SETUP:
        menu_key_bike_setup(code);
        break;
    case MENU_SUSPENSION:
        menu_key_suspension(code);
        break;
    case MENU_STABILITY:
        menu_key_stability(code);
        break;
    case MENU_CONTROLS:
        menu_key_controls(code);
        break;
    case MENU_GRAPHICS:
        menu_key_graphics(code);
        break;
    case MENU_MULTIPLAYER:
        menu_key_multiplayer(code);
        break;
    }
}
