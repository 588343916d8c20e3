// The menu screens that set up and start riding: the frame every screen shares, the main menu,
// New Race, Time Trial, Playback Race, the list chooser and the Points Series list. Screens only
// draw; each drawing refreshes the hit rects that the hover test and the key handlers read.
#pragma once

#include "shell/menu.h"
#include "shell/widgets.h"

// Item numbers in selection order, which is also the order of each screen's hit list.
enum { MAIN_ITEMS = 9 }; // "New Race" .. "Quit", the order of the MenuScreen they open

enum NewRaceItem {
    NEW_RACE_ITEM_BACK,
    NEW_RACE_ITEM_START,
    NEW_RACE_ITEM_TRACK,
    NEW_RACE_ITEM_RECORD,
    NEW_RACE_ITEM_SKILL,
    NEW_RACE_ITEM_MINUTES,
    NEW_RACE_ITEM_LAPS,
    NEW_RACE_ITEM_GATE_1, // .. NEW_RACE_ITEM_GATE_1 + 39 for "Gate 40"
    NEW_RACE_ITEMS = NEW_RACE_ITEM_GATE_1 + 40,
};

enum TimeTrialItem {
    TIME_TRIAL_ITEM_BACK,
    TIME_TRIAL_ITEM_START,
    TIME_TRIAL_ITEM_TRACK,
    TIME_TRIAL_ITEM_GHOST_FADE,
    TIME_TRIAL_ITEM_ABORT,
    TIME_TRIAL_ITEMS,
};

enum PlaybackItem {
    PLAYBACK_ITEM_BACK,
    PLAYBACK_ITEM_MODE,
    PLAYBACK_ITEM_PREV_PAGE,
    PLAYBACK_ITEM_ENTRY_1, // the page's demos
    PLAYBACK_ITEM_NEXT_PAGE = PLAYBACK_ITEM_ENTRY_1 + MENU_LIST_ENTRIES,
    PLAYBACK_ITEMS,
};

enum ChooserItem {
    CHOOSER_ITEM_CANCEL,
    CHOOSER_ITEM_PREV_PAGE,
    CHOOSER_ITEM_ENTRY_1,
    CHOOSER_ITEM_NEXT_PAGE = CHOOSER_ITEM_ENTRY_1 + MENU_LIST_ENTRIES,
    CHOOSER_ITEMS,
};

enum SeriesListItem {
    SERIES_LIST_ITEM_BACK,
    SERIES_LIST_ITEM_PREV_PAGE,
    SERIES_LIST_ITEM_ENTRY_1,
    SERIES_LIST_ITEM_NEXT_PAGE = SERIES_LIST_ITEM_ENTRY_1 + MENU_LIST_ENTRIES,
    SERIES_LIST_ITEMS,
};

// The buttons of these screens; their choices, sliders and list entries are the settings
// records and the list entries themselves.
struct MenuButtons {
    WidgetButton main[MAIN_ITEMS];
    WidgetButton new_race_back, new_race_start;
    WidgetButton time_trial_back, time_trial_start;
    WidgetButton playback_back, playback_prev, playback_next;
    WidgetButton chooser_cancel, chooser_prev, chooser_next;
    WidgetButton series_back, series_prev, series_next;
};

extern MenuButtons menu_buttons;

// Per screen, its items' rects in selection order, null-terminated; null for a screen without.
// An item that is not drawn (an empty list entry, a hidden page button) has a cleared rect, so
// it is never hit.
extern WidgetRect *const *menu_hit_lists[MENU_SCREENS];

// The open screen over the game view; nothing for a screen that has no drawing.
void menu_draw(void);
// The shade and the build tag behind every screen but the console.
void menu_draw_backdrop(void);

void menu_draw_main(void);
void menu_draw_new_race(void);
void menu_draw_time_trial(void);
void menu_draw_playback(void);
void menu_draw_chooser(void);
void menu_draw_series_list(void);

// The disclaimer's alpha at that game_clock: whole for the first 9 s, gone from 10 s.
float menu_disclaimer_alpha(double clock);
// Which page buttons the Points Series list shows for that page of count series.
int menu_series_prev_shown(int page, int count);
int menu_series_next_shown(int page, int count);
