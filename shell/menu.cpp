// Menu key handling.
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

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "net/net_client.h"
#include "platform/kova.h"
#include "race/demo.h"
#include "race/race_start.h"
#include "race/series.h"
#include "services/util/memory.h"
#include "services/util/message.h"
#include "services/util/render_params.h"
#include "services/util/sim_constants.h"
#include "shell/console.h"
#include "shell/controls.h"
#include "shell/game_lists.h"
#include "shell/menu_screens.h"
#include "shell/screen_capture.h"
#include "shell/settings.h"
#include "shell/skins.h"
#include "shell/stability.h"
#include "shell/startup.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// The menu state lives for the whole run.
MenuKeys menu_keys;
int menu_screen = MENU_MAIN;
int menu_selected;
int menu_screen_changed;
int quit_requested;
int rotate_lineup;
char server_history[SERVER_HISTORY_LINES][SERVER_HISTORY_LINE_SIZE];
int server_history_cursor = -1;
char net_server_name_buffer[SERVER_HISTORY_LINE_SIZE];
int demo_page;
WidgetButton demo_entries[MENU_LIST_ENTRIES];
WidgetButton series_entries[MENU_LIST_ENTRIES];
SettingChoice *chooser_source;
int chooser_page;
WidgetButton chooser_entries[MENU_LIST_ENTRIES];
WidgetButton chooser_title = {"", {-1, -1, -1, -1}};
int chooser_return = MENU_MAIN;

static const int32_t SPACE = 32;
static const int32_t STAR = 42; // '*' on the Stability slider opens the stability screen
static const char *const RECORDING_DEMO = "@demos/default.rkdemo";

// The last item of each screen, -1 for a screen without items of its own.
static const int last_items[MENU_SCREENS] = {
    8,  // main
    46, // New Race
    22, // chooser
    23, // Playback Race
    22, // Points Series
    3,  // series event
    4,  // Time Trial
    23, // Bike Setup
    16, // Suspension and Gearing
    12, // Advanced Stability Setup
    20, // Customize Controls
    18, // Graphics/Sound Setup
    3,  // Multiplayer
    -1, -1, -1, -1, -1,
};

// The paged lists: the item of the first entry, and Next Page after the last entry.
static const int CHOOSER_FIRST_ENTRY = 2, CHOOSER_NEXT_PAGE = 22;
static const int PLAYBACK_FIRST_ENTRY = 3, PLAYBACK_NEXT_PAGE = 23;
static const int SERIES_FIRST_ENTRY = 2, SERIES_NEXT_PAGE = 22;
static const int NEW_RACE_FIRST_GATE = 7;

// Gates of a series event, one-based: every second gate for a small field, else from the
// middle of the first twenty outward, then the rest.
static const int series_gates_small[15] = {7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31, 33, 35};
static const int series_gates_wide[MAX_RIDERS] = {
    11, 10, 12, 9,  13, 8,  14, 7,  15, 6,  16, 5,  17, 4,  18, 3,  19, 2,  20, 1,
    21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,
};

// By the "Stop Wheelies" index: "No", "Yes", "Front Only".
static const int stop_wheelies_modes[3] = {STOP_WHEELIES_NONE, STOP_WHEELIES_BOTH,
                                          STOP_WHEELIES_FRONT};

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
static int is(int32_t code, int32_t key)
{
    return key != 0 && code == key;
}

static int is_enter(int32_t code)
{
    return is(code, menu_keys.enter) || is(code, menu_keys.keypad_enter);
}

static void go(int screen)
{
    menu_screen = screen;
    menu_selected = 0;
}

static void close_menu(void)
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
static int pressed(int32_t code)
{
    WidgetButton button = {nullptr, item_rect(menu_selected)};
    return widget_button_key(&button, code);
}

static Bike *own_bike(void)
{
    if (viewed_slot < 0 || viewed_slot >= MAX_RIDERS || rider_kinds[viewed_slot] != SLOT_PLAYER)
        return nullptr;
    return rider_bikes[viewed_slot];
}

static void apply_options_to_own_bike(void)
{
    Bike *bike = own_bike();
    if (!bike)
        return;
    BikeOptions options;
    settings_bike_options(&options);
    bike_apply_options(bike, &options);
}

int menu_list_pages(int count)
{
    int pages = (count + MENU_LIST_ENTRIES - 1) / MENU_LIST_ENTRIES;
    return pages > 1 ? pages : 1;
}

static int clamp_page(int page, int count)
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
    series_page = clamp_page(series_page, series_count);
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
        return item >= CHOOSER_FIRST_ENTRY && item < CHOOSER_NEXT_PAGE &&
               !chooser_entries[item - CHOOSER_FIRST_ENTRY].label;
    case MENU_PLAYBACK:
        return item >= PLAYBACK_FIRST_ENTRY && item < PLAYBACK_NEXT_PAGE &&
               !demo_entries[item - PLAYBACK_FIRST_ENTRY].label;
    case MENU_SERIES_LIST:
        if (item == SERIES_FIRST_ENTRY - 1)
            return series_page == 0;
        if (item == SERIES_NEXT_PAGE)
            return series_page >= menu_list_pages(series_count) - 1;
        return item >= SERIES_FIRST_ENTRY && !series_entries[item - SERIES_FIRST_ENTRY].label;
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
    int last = menu_screen >= 0 && menu_screen < MENU_SCREENS ? last_items[menu_screen] : -1;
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

void menu_open_chooser(SettingChoice *choice, const char *title)
{
    chooser_return = menu_screen;
    chooser_title.label = title;
    chooser_source = choice;
    chooser_page = 0;
    menu_fill_page(chooser_entries, choice->choices, choice->count, 0);
    go(MENU_CHOOSER);
}

// A choice whose pressing opens the chooser: the mouse button opens it wherever the cursor is.
static void choice_or_chooser(SettingChoice *choice, int32_t code, const char *title)
{
    if (is_enter(code) || code == SPACE || is(code, menu_keys.cursor_left))
        menu_open_chooser(choice, title);
    else
        widget_choice_key(choice, code);
}

static void chooser_key(int32_t code)
{
    SettingChoice *source = chooser_source;
    int item = menu_selected;
    int count = source ? source->count : 0;
    if (item == 0) {
        if (pressed(code))
            go(chooser_return);
    } else if (item == 1 || item == CHOOSER_NEXT_PAGE) {
        if (!pressed(code))
            return;
        chooser_page = clamp_page(chooser_page + (item == 1 ? -1 : 1), count);
        menu_fill_page(chooser_entries, source ? source->choices : nullptr, count, chooser_page);
    } else {
        int k = item - CHOOSER_FIRST_ENTRY;
        if (k < 0 || k >= MENU_LIST_ENTRIES || !chooser_entries[k].label || !widget_button_key(&chooser_entries[k], code))
            return;
        if (source)
            source->index = MENU_LIST_ENTRIES * chooser_page + k;
        go(chooser_return);
    }
}

void menu_key_main(int32_t code)
{
    static const int targets[] = {MENU_NEW_RACE,    MENU_PLAYBACK,  MENU_SERIES_LIST,
                                  MENU_TIME_TRIAL,  MENU_MULTIPLAYER, MENU_BIKE_SETUP,
                                  MENU_GRAPHICS,    MENU_CONTROLS,  MENU_QUIT};
    int item = menu_selected;
    if (item < 0 || item >= (int)(sizeof targets / sizeof targets[0]) || !pressed(code))
        return;
    if (targets[item] == MENU_SERIES_LIST)
        menu_fill_series_entries();
    go(targets[item]);
    if (targets[item] == MENU_QUIT)
        menu_screen_changed = 1; // the same press must not answer the quit screen
}

static int minutes_to_ticks(double minutes)
{
    return (int)(60.0 * minutes / PHYSICS_TICK);
}

static void start_new_race(void)
{
    close_menu();
    for (int i = 0; i < MAX_RIDERS; i++)
        race_lineup[i] = settings.slot[i].index;
    net_disconnect();
    int started = race_start(race_lineup, 0, settings.record.index,
                             minutes_to_ticks(settings.minutes.value), (int)settings.laps.value,
                             settings.skill.index);
    if (started && debug_level > 0)
        kova_log("New race on %s: the player at gate %d\n", track_dir ? track_dir : "",
                 rider_kinds[viewed_slot] == SLOT_PLAYER ? viewed_slot + 1 : 0);
    race_lineup_rotate(race_lineup, rotate_lineup);
    for (int i = 0; i < MAX_RIDERS; i++)
        settings.slot[i].index = race_lineup[i];
}

void menu_key_new_race(int32_t code)
{
    int item = menu_selected;
    switch (item) {
    case 0:
        if (pressed(code))
            go(MENU_MAIN);
        break;
    case 1:
        if (pressed(code))
            start_new_race();
        break;
    case 2:
        choice_or_chooser(&track_choice, code, "Choose Track");
        break;
    case 3:
        widget_choice_key(&settings.record, code);
        break;
    case 4:
        widget_choice_key(&settings.skill, code);
        break;
    case 5:
        widget_slider_key(&settings.minutes, code);
        break;
    case 6:
        widget_slider_key(&settings.laps, code);
        break;
    default:
        if (item >= NEW_RACE_FIRST_GATE && item < NEW_RACE_FIRST_GATE + (int)MAX_RIDERS)
            widget_choice_key(&settings.slot[item - NEW_RACE_FIRST_GATE], code);
        break;
    }
}

void menu_key_time_trial(int32_t code)
{
    switch (menu_selected) {
    case 0:
        if (pressed(code))
            go(MENU_MAIN);
        break;
    case 1:
        if (!pressed(code))
            break;
        close_menu();
        net_disconnect();
        if (race_start(nullptr, 0, 0, 0, 1000, settings.skill.index) && debug_level > 0)
            kova_log("Time trial on %s\n", track_dir ? track_dir : "");
        break;
    case 2:
        choice_or_chooser(&track_choice, code, "Choose Track");
        break;
    case 3:
        widget_slider_key(&settings.ghost_fade_distance, code);
        break;
    case 4:
        widget_choice_key(&settings.time_trial_abort, code);
        break;
    }
}

// Entry k of the Playback Race page: the demo plays, alone or with the player racing it.
static void play_demo(int k)
{
    int index = MENU_LIST_ENTRIES * demo_page + k;
    if (index < 0 || index >= demo_count || !demo_paths[index])
        return;
    size_t size = strlen(demo_paths[index]) + 2;
    char *name = (char *)mem_alloc(size);
    snprintf(name, size, "@%s", demo_paths[index]);

    int lineup[MAX_RIDERS];
    for (int &gate : lineup)
        gate = GATE_EMPTY;
    int record = 0;
    if (settings.playback_mode.index == 1) {
        int gate = 0;
        while (gate < MAX_RIDERS && settings.slot[gate].index != GATE_HUMAN)
            gate++;
        lineup[gate < MAX_RIDERS ? gate : 0] = GATE_HUMAN;
        record = settings.record.index;
        if (strcmp(name, RECORDING_DEMO) == 0) {
            msg_print("Can't record and play from same file - recording disabled");
            record = 0;
        }
    }
    close_menu();
    demo_play_name = name;
    net_disconnect();
    if (race_start(lineup, 1, record, 0, 10, settings.skill.index) && debug_level > 0)
        kova_log("Playing %s on %s: %d recorded riders\n", name, track_dir ? track_dir : "",
                 demo_play_riders);
    demo_play_name = nullptr;
    free(name);
}

void menu_key_playback(int32_t code)
{
    int item = menu_selected;
    if (item == 0) {
        if (pressed(code))
            go(MENU_MAIN);
    } else if (item == 1) {
        widget_choice_key(&settings.playback_mode, code);
    } else if (item == 2 || item == PLAYBACK_NEXT_PAGE) {
        if (!pressed(code))
            return;
        demo_page = clamp_page(demo_page + (item == 2 ? -1 : 1), demo_count);
        menu_fill_page(demo_entries, demo_names, demo_count, demo_page);
    } else if (item > 2 && item < PLAYBACK_NEXT_PAGE) {
        int k = item - PLAYBACK_FIRST_ENTRY;
        if (demo_entries[k].label && widget_button_key(&demo_entries[k], code))
            play_demo(k);
    }
}

void menu_key_series_list(int32_t code)
{
    int item = menu_selected;
    if (item == 0) {
        if (pressed(code))
            go(MENU_MAIN);
    } else if (item == 1 || item == SERIES_NEXT_PAGE) {
        if (!pressed(code))
            return;
        series_page += item == 1 ? -1 : 1;
        menu_fill_series_entries();
    } else if (item > 1 && item < SERIES_NEXT_PAGE) {
        int k = item - SERIES_FIRST_ENTRY;
        if (!series_entries[k].label || !widget_button_key(&series_entries[k], code))
            return;
        series_selected = MENU_LIST_ENTRIES * series_page + k;
        go(MENU_SERIES_EVENT);
    }
}

static Series *selected_series(void)
{
    if (series_selected < 0 || series_selected >= series_count || !series_list)
        return nullptr;
    return &series_list[series_selected];
}

int menu_start_series_event(void)
{
    Series *series = selected_series();
    if (!series || series->completed >= series->event_count)
        return 0;
    int n = series->robot_count;
    if (n < 0 || n + 1 > MAX_RIDERS)
        return 0;
    const SeriesEvent *event = &series->events[series->completed];
    int small = n <= 14;
    const int *order = small ? series_gates_small : series_gates_wide;
    int order_length = small ? 15 : MAX_RIDERS;

    int lineup[MAX_RIDERS];
    for (int &gate : lineup)
        gate = GATE_EMPTY;
    if (series->completed == 0) {
        for (int i = 0; i < n; i++)
            lineup[i] = GATE_ROSTER_BASE + series->robot_numbers[i];
        lineup[n] = GATE_HUMAN;
    } else {
        // The last finishers of the previous event take the front of the order; the winner
        // starts last.
        const int *place = series->events[series->completed - 1].finish_positions;
        int next = 0;
        for (int p = n; p >= 0; p--)
            for (int rider = 0; rider <= n; rider++) {
                int at = place[rider] < 0 ? 0 : (place[rider] < n ? place[rider] : n);
                if (at != p || next >= order_length)
                    continue;
                int gate = order[next++] - 1;
                lineup[gate] = rider < n ? GATE_ROSTER_BASE + series->robot_numbers[rider]
                                         : GATE_HUMAN;
            }
    }
    track_choice.index = event->track;
    net_disconnect();
    race_start(lineup, 0, settings.record.index, minutes_to_ticks(event->minutes), event->laps,
               series->skill);
    return 1;
}

void menu_key_series_event(int32_t code)
{
    int item = menu_selected;
    if (!pressed(code))
        return;
    Series *series = selected_series();
    switch (item) {
    case 0:
        go(MENU_SERIES_LIST);
        break;
    case 1: {
        if (series_active == series_selected)
            break; // its event is under way
        close_menu();
        if (menu_start_series_event()) {
            series_active = series_selected;
            series_active_event = series->completed;
            if (debug_level > 0)
                kova_log("Series event %s on %s\n", series->events[series->completed].name,
                         track_dir ? track_dir : "");
        }
        break;
    }
    case 2:
        close_menu();
        menu_start_series_event();
        break;
    case 3:
        if (series)
            series->completed = 0;
        break;
    }
}

static void bike_setup_key(int32_t code)
{
    int item = menu_selected;
    Bike *bike = own_bike();
    switch (item) {
    case 0:
        if (pressed(code))
            go(MENU_MAIN);
        return;
    case 1:
        if (pressed(code))
            go(MENU_SUSPENSION);
        return;
    case 2:
        if (pressed(code))
            go(MENU_STABILITY);
        return;
    case 3: {
        int before = settings.bike.index;
        widget_choice_key(&settings.bike, code);
        if (settings.bike.index != before)
            menu_list_bike_skins();
        net_info_changed = 1;
        return;
    }
    case 4:
        widget_text_key(&settings.name, code);
        net_info_changed = 1;
        return;
    case 5:
        widget_text_key(&settings.number, code);
        net_info_changed = 1;
        return;
    case 6:
        choice_or_chooser(&settings.rider_texture, code, "Choose Riding Gear");
        net_info_changed = 1;
        return;
    case 7:
        choice_or_chooser(&settings.head_texture, code, "Choose Helmet");
        net_info_changed = 1;
        return;
    case 8:
        choice_or_chooser(&settings.bike_texture, code, "Choose Bike Graphics");
        net_info_changed = 1;
        return;
    case 9:
        choice_or_chooser(&settings.wheel_texture, code, "Choose Wheel Graphics");
        net_info_changed = 1;
        return;
    case 10: {
        if (code == STAR) {
            go(MENU_STABILITY);
            return;
        }
        int before = (int)settings.stability.value;
        widget_slider_key(&settings.stability, code);
        if ((int)settings.stability.value != before)
            bike_options_from_stability((int)settings.stability.value);
        apply_options_to_own_bike();
        return;
    }
    case 11:
    case 12:
    case 13:
    case 14: {
        SettingNumber *const sliders[] = {&settings.auto_clutch_rpms, &settings.brake_torque,
                                          &settings.rear_brake_torque, &settings.max_dab_speed};
        widget_slider_key(sliders[item - 11], code);
        apply_options_to_own_bike();
        return;
    }
    }

    // The rider-aid choices, each with its setter for the own bike.
    SettingChoice *const choices[] = {
        &settings.arcade,       &settings.front_brake, &settings.rear_brake,
        &settings.stop_wheelies, &settings.auto_shift, &settings.auto_dab,
        &settings.sticky_dab,   &settings.reverse_steering, &settings.lean_indicator,
    };
    int c = item - 15;
    if (c < 0 || c >= (int)(sizeof choices / sizeof choices[0]))
        return;
    SettingChoice *choice = choices[c];
    widget_choice_key(choice, code);
    if (!bike)
        return;
    int index = choice->index;
    switch (item) {
    case 15:
        bike_set_arcade(bike, net_no_arcade ? 0 : index);
        break;
    case 16:
        bike_set_front_antilock(bike, index);
        break;
    case 17:
        bike_set_rear_antilock(bike, index);
        break;
    case 18:
        if (index >= 0 && index < 3)
            bike_set_stop_wheelies(bike, stop_wheelies_modes[index]);
        break;
    case 19:
        bike_set_auto_shift(bike, index);
        break;
    case 20:
        bike_set_auto_dab(bike, index);
        break;
    }
}

// Suspension and Gearing, items 1 to 16.
static SettingNumber Settings::*const suspension_sliders[16] = {
    &Settings::fork_compression_adjustment,  &Settings::fork_rebound_adjustment,
    &Settings::fork_spring_rate_adjustment,  &Settings::fork_preload_adjustment,
    &Settings::fork_oil_level_adjustment,    &Settings::shock_compression_adjustment,
    &Settings::shock_rebound_adjustment,     &Settings::shock_spring_rate_adjustment,
    &Settings::shock_preload_adjustment,     &Settings::front_sprocket_adjustment,
    &Settings::rear_sprocket_adjustment,     &Settings::rider_yspring,
    &Settings::rider_ydamping,               &Settings::rider_zspring,
    &Settings::rider_zdamping,               &Settings::rider_mass_distribution,
};

static void suspension_key(int32_t code)
{
    int item = menu_selected;
    if (item == 0) {
        if (pressed(code))
            go(MENU_BIKE_SETUP);
        return;
    }
    if (item < 1 || item > 16)
        return;
    widget_slider_key(&(settings.*suspension_sliders[item - 1]), code);
    apply_options_to_own_bike();
}

struct StabilitySlider {
    SettingNumber Settings::*number;
    void (*set)(Bike *bike, float x);
};

static void set_roll_limit_degrees(Bike *bike, float degrees)
{
    bike_set_roll_limit_angle(bike, degrees * (float)M_PI / 180.0f);
}

// Advanced Stability Setup, items 1 to 12.
static const StabilitySlider stability_sliders[12] = {
    {&Settings::leveling, bike_set_leveling},
    {&Settings::roll_damping, bike_set_roll_damping},
    {&Settings::roll_limit_angle, set_roll_limit_degrees},
    {&Settings::roll_limit_factor, bike_set_roll_limit_factor},
    {&Settings::steering_damping, bike_set_steering_damping},
    {&Settings::steering_strength, bike_set_steering_strength},
    {&Settings::max_steering_force, bike_set_max_steering_force},
    {&Settings::direct_steering, bike_set_direct_steering},
    {&Settings::slow_damping_speed, bike_set_slow_damping_speed},
    {&Settings::slow_damping_factor, bike_set_slow_damping_factor},
    {&Settings::land_damping_falloff, bike_set_land_damping_falloff},
    {&Settings::land_damping_factor, bike_set_land_damping_factor},
};

static void stability_key(int32_t code)
{
    int item = menu_selected;
    if (item == 0) {
        if (pressed(code))
            go(MENU_BIKE_SETUP);
        return;
    }
    if (item < 1 || item > 12)
        return;
    const StabilitySlider *slider = &stability_sliders[item - 1];
    SettingNumber *number = &(settings.*slider->number);
    widget_slider_key(number, code);
    if (Bike *bike = own_bike())
        slider->set(bike, (float)number->value);
}

// Customize Controls, items 1 to 20.
static SettingBinding Settings::*const control_rows[20] = {
    &Settings::throttle_key,   &Settings::front_brake_key, &Settings::rear_brake_key,
    &Settings::left_key,       &Settings::right_key,       &Settings::clutch_key,
    &Settings::upshift_key,    &Settings::downshift_key,   &Settings::dab_key,
    &Settings::back_up_key,    &Settings::lean_forward_key, &Settings::lean_backward_key,
    &Settings::pause_key,      &Settings::step_key,        &Settings::rewind_key,
    &Settings::skip_key,       &Settings::prev_key,        &Settings::next_key,
    &Settings::console_key,    &Settings::screenshot_key,
};

static void controls_key(int32_t code)
{
    int item = menu_selected;
    if (item == 0) {
        if (pressed(code))
            go(MENU_MAIN);
        return;
    }
    if (item < 1 || item > 20)
        return;
    SettingBinding *binding = &(settings.*control_rows[item - 1]);
    // Space is a key one may want to bind, so it does not start a capture.
    if (is_enter(code) || (is(code, menu_keys.cursor_left) && widget_mouse_in_rect(&binding->rect)))
        menu_capture_control(binding);
}

void menu_key_graphics(int32_t code)
{
    int item = menu_selected;
    switch (item) {
    case 0:
        if (pressed(code))
            go(MENU_MAIN);
        return;
    case 1:
        widget_choice_key(&settings.video_mode, code);
        return;
    case 2: {
        if (!pressed(code))
            return;
        int mode = settings.video_mode.index;
        if (mode < 0 || mode >= settings.video_mode.count)
            return;
        if (main_window) {
            if (mode == 1)
                kova_window_set_mode(main_window, xres, yres, 0);
            else if (video_mode_sizes)
                kova_window_set_mode(main_window, video_mode_sizes[mode][0],
                                     video_mode_sizes[mode][1], KOVA_WINDOW_FULLSCREEN);
        }
        current_video_mode = mode;
        return;
    }
    case 11:
        widget_slider_key(&settings.roost_density, code);
        roost_frequency = (int)settings.roost_density.value;
        return;
    }
    // Items 3 to 18 but the roost: each only steps; the rest read them where they are used, or
    // at the next start.
    SettingNumber *const sliders[19] = {
        nullptr, nullptr, nullptr, &settings.ground_detail, &settings.ground_texture_detail,
        nullptr, nullptr, nullptr, nullptr, &settings.model_detail,
        &settings.model_texture_detail, nullptr, nullptr, nullptr, nullptr, &settings.fov,
        &settings.first_person_height, &settings.first_person_angle, &settings.volume,
    };
    SettingChoice *const choices[19] = {
        nullptr, nullptr, nullptr, nullptr, nullptr, &settings.ground_texture_dim,
        &settings.ground_mipmaps, &settings.use_fbo, &settings.use_shader, nullptr, nullptr,
        nullptr, &settings.lens_flare, &settings.hide_rider, &settings.rigid_camera, nullptr,
        nullptr, nullptr, nullptr,
    };
    if (item < 3 || item > 18)
        return;
    if (sliders[item])
        widget_slider_key(sliders[item], code);
    else if (choices[item])
        widget_choice_key(choices[item], code);
}

static void connect(void)
{
    const char *text = settings.server_name.buffer;
    if (text[0] && strcmp(text, server_history[0]) != 0) {
        memmove(server_history[1], server_history[0],
                (SERVER_HISTORY_LINES - 1) * sizeof server_history[0]);
        snprintf(server_history[0], sizeof server_history[0], "%s", text);
        server_history_cursor = -1;
    }
    snprintf(net_server_name_buffer, sizeof net_server_name_buffer, "%s", text);
    net_server_name = net_server_name_buffer;
    close_menu();
}

static void disconnect(void)
{
    if (net_state != 0) {
        net_state = NET_DISCONNECTING;
        return;
    }
    msg_print("Disconnected\n");
    net_reset();
}

// Page up goes back to older servers, page down to newer ones.
static void browse_server_history(int32_t code)
{
    SettingText *field = &settings.server_name;
    if (is(code, menu_keys.page_up)) {
        int cursor = server_history_cursor + 1;
        if (cursor > SERVER_HISTORY_LINES - 1)
            cursor = SERVER_HISTORY_LINES - 1;
        if (cursor == 0 && server_history[0][0] && strcmp(server_history[0], field->buffer) == 0)
            cursor = 1;
        if (!server_history[cursor][0]) {
            server_history_cursor = cursor - 1;
            return;
        }
        server_history_cursor = cursor;
        widget_text_set(field, server_history[cursor]);
    } else if (is(code, menu_keys.page_down)) {
        if (server_history_cursor == 0) {
            server_history_cursor = -1;
        } else if (server_history_cursor > 0) {
            server_history_cursor--;
            widget_text_set(field, server_history[server_history_cursor]);
        }
    }
}

void menu_key_multiplayer(int32_t code)
{
    switch (menu_selected) {
    case 0:
        if (pressed(code))
            go(MENU_MAIN);
        break;
    case 1:
        if (!pressed(code))
            break;
        if (net_socket == -1)
            connect();
        else
            disconnect();
        break;
    case 2:
        if (!pressed(code))
            break;
        if (net_socket != -1 && net_state == NET_RACING)
            net_request_restart();
        close_menu();
        break;
    case 3:
        browse_server_history(code);
        widget_text_key(&settings.server_name, code);
        break;
    }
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
    if (is(code, menu_keys.down) || is(code, menu_keys.up)) {
        move_selection(is(code, menu_keys.down) ? 1 : -1);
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
        bike_setup_key(code);
        break;
    case MENU_SUSPENSION:
        suspension_key(code);
        break;
    case MENU_STABILITY:
        stability_key(code);
        break;
    case MENU_CONTROLS:
        controls_key(code);
        break;
    case MENU_GRAPHICS:
        menu_key_graphics(code);
        break;
    case MENU_MULTIPLAYER:
        menu_key_multiplayer(code);
        break;
    }
}
