// The menu screens that start riding: New Race, Time Trial, Playback Race, the Points Series
// list and a series' events, with the races and demos they start.
#include "shell/menu.h"

#include "net/net_client.h"
#include "race/demo.h"
#include "race/race_start.h"
#include "race/series.h"
#include "services/util/memory.h"
#include "services/util/message.h"
#include "shell/game_lists.h"
#include "shell/menu_local.h"
#include "shell/menu_screens.h"
#include "shell/skins.h"
#include "shell/startup.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Turns presses on the race, demo and series screens into calls of race_start. The key handlers
// switch on menu_selected, and a start builds a line-up of one value per gate, closes the menu,
// leaves any network game and then starts. The page lists turn a page and an entry into an index
// of demo_paths or series_list. A series event takes its line-up from the finish of the event
// before it, and series->completed says which event is next.
static const char *const RECORDING_DEMO = "@demos/default.rkdemo";

// Gates of a series event, one-based: every second gate for a small field, else from the
// middle of the first twenty outward, then the rest.
static const int series_gates_small[15] = {7,  9,  11, 13, 15, 17, 19, 21,
                                           23, 25, 27, 29, 31, 33, 35};

static const int series_gates_wide[MAX_RIDERS] = {
    11, 10, 12, 9,  13, 8,  14, 7,  15, 6,  16, 5,  17, 4,  18, 3,  19, 2,  20, 1,
    21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,
};

// Minutes become seconds, then physics ticks; the cast drops a part tick, and 0 minutes gives 0.
static int minutes_to_ticks(double minutes)
{
    return (int)(60.0 * minutes / PHYSICS_TICK);
}

static void start_new_race(void)
{
    menu_close();
    for (int i = 0; i < MAX_RIDERS; i++)
        race_lineup[i] = settings.slot[i].index;
    // A network game is left before the local race starts.
    net_disconnect();
    int started =
        race_start(race_lineup, 0, settings.record.index, minutes_to_ticks(settings.minutes.value),
                   (int)settings.laps.value, settings.skill.index);
    // The logged gate counts from 1; 0 means that the viewed slot is not the player's.
    if (started && debug_level > 0)
        kova_log("New race on %s: the player at gate %d\n", track_dir ? track_dir : "",
                 rider_kinds[viewed_slot] == SLOT_PLAYER ? viewed_slot + 1 : 0);
    // The turn comes after race_start, so the race just started keeps the line-up as chosen. The
    // turned one is written back to the settings, where the screen shows it and the next Start
    // reads it.
    race_lineup_rotate(race_lineup, rotate_lineup);
    for (int i = 0; i < MAX_RIDERS; i++)
        settings.slot[i].index = race_lineup[i];
}

void menu_key_new_race(int32_t code)
{
    int item = menu_selected;
    switch (item) {
    case NEW_RACE_ITEM_BACK:
        if (menu_item_pressed(code))
            menu_go(MENU_MAIN);
        break;
    case NEW_RACE_ITEM_START:
        if (menu_item_pressed(code))
            start_new_race();
        break;
    case NEW_RACE_ITEM_TRACK:
        menu_choice_or_chooser(&track_choice, code, "Choose Track");
        break;
    case NEW_RACE_ITEM_RECORD:
        widget_choice_key(&settings.record, code);
        break;
    case NEW_RACE_ITEM_SKILL:
        widget_choice_key(&settings.skill, code);
        break;
    case NEW_RACE_ITEM_MINUTES:
        widget_slider_key(&settings.minutes, code);
        break;
    case NEW_RACE_ITEM_LAPS:
        widget_slider_key(&settings.laps, code);
        break;
    default:
        // The gate items follow one another, so the distance from the first is the slot index.
        if (item >= NEW_RACE_ITEM_GATE_1 && item < NEW_RACE_ITEMS)
            widget_choice_key(&settings.slot[item - NEW_RACE_ITEM_GATE_1], code);
        break;
    }
}

void menu_key_time_trial(int32_t code)
{
    switch (menu_selected) {
    case TIME_TRIAL_ITEM_BACK:
        if (menu_item_pressed(code))
            menu_go(MENU_MAIN);
        break;
    case TIME_TRIAL_ITEM_START:
        if (!menu_item_pressed(code))
            break;
        menu_close();
        net_disconnect();
        // No line-up, no recording and no minutes, but 1000 laps: the New Race settings for these
        // are not used, only the skill is shared.
        if (race_start(nullptr, 0, 0, 0, 1000, settings.skill.index) && debug_level > 0)
            kova_log("Time trial on %s\n", track_dir ? track_dir : "");
        break;
    case TIME_TRIAL_ITEM_TRACK:
        menu_choice_or_chooser(&track_choice, code, "Choose Track");
        break;
    case TIME_TRIAL_ITEM_GHOST_FADE:
        widget_slider_key(&settings.ghost_fade_distance, code);
        break;
    case TIME_TRIAL_ITEM_ABORT:
        widget_choice_key(&settings.time_trial_abort, code);
        break;
    }
}

// Entry k of the Playback Race page: the demo plays, alone or with the player racing it.
static void play_demo(int k)
{
    // Entry 3 of page 2 is demo 20 * 2 + 3 = 43. The checks cover a short last page and a missing
    // path.
    int index = MENU_LIST_ENTRIES * demo_page + k;
    if (index < 0 || index >= demo_count || !demo_paths[index])
        return;
    // Two bytes more than the path: the leading @ and the terminator.
    size_t size = strlen(demo_paths[index]) + 2;
    char *name = (char *)mem_alloc(size);
    snprintf(name, size, "@%s", demo_paths[index]);

    int lineup[MAX_RIDERS];
    for (int &gate : lineup)
        gate = GATE_EMPTY;
    int record = 0;
    if (settings.playback_mode.index == 1) {
        // The player takes the first gate set to the human on the New Race screen, or gate 0 when
        // none is.
        int gate = 0;
        while (gate < MAX_RIDERS && settings.slot[gate].index != GATE_HUMAN)
            gate++;
        lineup[gate < MAX_RIDERS ? gate : 0] = GATE_HUMAN;
        record = settings.record.index;
        // The name already carries its @, so it compares directly with the recording's name.
        // Recording there would overwrite the demo being read.
        if (strcmp(name, RECORDING_DEMO) == 0) {
            msg_print("Can't record and play from same file - recording disabled");
            record = 0;
        }
    }
    menu_close();
    // Only lent for the start: race_start takes no demo name, and the pointer is cleared before
    // its memory is freed.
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
    if (item == PLAYBACK_ITEM_BACK) {
        if (menu_item_pressed(code))
            menu_go(MENU_MAIN);
    } else if (item == PLAYBACK_ITEM_MODE) {
        widget_choice_key(&settings.playback_mode, code);
    } else if (item == PLAYBACK_ITEM_PREV_PAGE || item == PLAYBACK_ITEM_NEXT_PAGE) {
        if (!menu_item_pressed(code))
            return;
        // The page is clamped before the entries are refilled, so paging past either end stays on
        // a valid page.
        demo_page =
            menu_clamp_page(demo_page + (item == PLAYBACK_ITEM_PREV_PAGE ? -1 : 1), demo_count);
        menu_fill_page(demo_entries, demo_names, demo_count, demo_page);
    } else if (item >= PLAYBACK_ITEM_ENTRY_1 && item < PLAYBACK_ITEM_NEXT_PAGE) {
        int k = item - PLAYBACK_ITEM_ENTRY_1;
        // An entry without a label has no demo behind it and takes no key.
        if (demo_entries[k].label && widget_button_key(&demo_entries[k], code))
            play_demo(k);
    }
}

void menu_key_series_list(int32_t code)
{
    int item = menu_selected;
    if (item == SERIES_LIST_ITEM_BACK) {
        if (menu_item_pressed(code))
            menu_go(MENU_MAIN);
    } else if (item == SERIES_LIST_ITEM_PREV_PAGE || item == SERIES_LIST_ITEM_NEXT_PAGE) {
        if (!menu_item_pressed(code))
            return;
        series_page += item == SERIES_LIST_ITEM_PREV_PAGE ? -1 : 1;
        menu_fill_series_entries();
    } else if (item >= SERIES_LIST_ITEM_ENTRY_1 && item < SERIES_LIST_ITEM_NEXT_PAGE) {
        int k = item - SERIES_LIST_ITEM_ENTRY_1;
        if (!series_entries[k].label || !widget_button_key(&series_entries[k], code))
            return;
        // Entry 4 of page 1 selects series 24; the event screen and the start read this index.
        series_selected = MENU_LIST_ENTRIES * series_page + k;
        menu_go(MENU_SERIES_EVENT);
    }
}

static Series *selected_series(void)
{
    // Null for a selection outside the list or a list that is not there; callers must test for it.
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
    // The robots and the player together must fit the gates.
    if (n < 0 || n + 1 > MAX_RIDERS)
        return 0;
    const SeriesEvent *event = &series->events[series->completed];
    // 14 robots and the player make 15 riders, just the length of the small table.
    int small = n <= 14;
    const int *order = small ? series_gates_small : series_gates_wide;
    int order_length = small ? 15 : MAX_RIDERS;

    int lineup[MAX_RIDERS];
    for (int &gate : lineup)
        gate = GATE_EMPTY;
    // The first event has no finish to go by: the robots fill the gates from 0 in roster order and
    // the player stands next to the last.
    if (series->completed == 0) {
        for (int i = 0; i < n; i++)
            lineup[i] = GATE_ROSTER_BASE + series->robot_numbers[i];
        lineup[n] = GATE_HUMAN;
    } else {
        // The last finishers of the previous event take the front of the order; the winner
        // starts last.
        const int *place = series->events[series->completed - 1].finish_positions;
        // With two robots and places {0, 2, 1}, rider 1 takes gate 7, the player (rider 2) gate 9
        // and the winner, rider 0, gate 11.
        int next = 0;
        for (int p = n; p >= 0; p--)
            for (int rider = 0; rider <= n; rider++) {
                // Held to 0..n so that an odd place still matches one pass of p and no rider is
                // left without a gate; equal places go in rider order.
                int at = place[rider] < 0 ? 0 : (place[rider] < n ? place[rider] : n);
                if (at != p || next >= order_length)
                    continue;
                // The tables count gates from 1, the line-up from 0.
                int gate = order[next++] - 1;
                lineup[gate] =
                    rider < n ? GATE_ROSTER_BASE + series->robot_numbers[rider] : GATE_HUMAN;
            }
    }
    // race_start has no track argument, so the event's track goes into the shared choice, which
    // the New Race screen then shows too.
    track_choice.index = event->track;
    net_disconnect();
    race_start(lineup, 0, settings.record.index, minutes_to_ticks(event->minutes), event->laps,
               series->skill);
    return 1;
}

void menu_key_series_event(int32_t code)
{
    int item = menu_selected;
    // The items here are plain buttons, so one test serves them before the switch.
    if (!menu_item_pressed(code))
        return;
    Series *series = selected_series();
    switch (item) {
    case SERIES_EVENT_ITEM_BACK:
        menu_go(MENU_SERIES_LIST);
        break;
    case SERIES_EVENT_ITEM_ENTER: {
        if (series_active == series_selected)
            break; // its event is under way
        menu_close();
        if (menu_start_series_event()) {
            // Marks the series as under way and notes which event is being ridden.
            series_active = series_selected;
            series_active_event = series->completed;
            if (debug_level > 0)
                kova_log("Series event %s on %s\n", series->events[series->completed].name,
                         track_dir ? track_dir : "");
        }
        break;
    }
    case SERIES_EVENT_ITEM_PRACTICE:
        menu_close();
        // The same race as the real event, but series_active is not set here.
        menu_start_series_event();
        break;
    case SERIES_EVENT_ITEM_RESET:
        // Event 0 is next again, and the standings, which count only completed events, drop to
        // zero.
        if (series)
            series->completed = 0;
        break;
    }
}
