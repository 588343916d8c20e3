// The menu screens: the frame every screen shares, the main menu, New Race, Time Trial, Playback
// Race, the list chooser, the Points Series list, the setup screens, Multiplayer, the console and
// the quit screen. Screens only draw; each drawing refreshes the hit rects that the hover test and
// the key handlers read.
#pragma once

#include "shell/menu.h"
#include "shell/menu_items.h"
#include "shell/widgets.h"

// The buttons of these screens; their choices, sliders and list entries are the settings
// records and the list entries themselves.
struct MenuButtons {
    WidgetButton main[MAIN_ITEMS];
    WidgetButton new_race_back, new_race_start;
    WidgetButton time_trial_back, time_trial_start;
    WidgetButton playback_back, playback_prev, playback_next;
    WidgetButton chooser_cancel, chooser_prev, chooser_next;
    WidgetButton series_back, series_prev, series_next;
    WidgetButton series_event[SERIES_EVENT_ITEMS];
    WidgetButton bike_setup_back, bike_setup_suspension, bike_setup_stability;
    WidgetButton suspension_back, stability_back, controls_back;
    WidgetButton graphics_back, graphics_apply;
    WidgetButton multiplayer_back, multiplayer_connect, multiplayer_restart;
};

extern MenuButtons menu_buttons;

struct Settings;

// The rows of the slider and binding screens after their Back button, in item order.
extern SettingNumber Settings::*const
    menu_suspension_sliders[SUSPENSION_ITEMS - SUSPENSION_ITEM_SLIDER_1];
extern SettingNumber Settings::*const
    menu_stability_sliders[STABILITY_ITEMS - STABILITY_ITEM_SLIDER_1];
extern SettingBinding Settings::*const menu_control_rows[CONTROLS_ITEMS - CONTROLS_ITEM_ROW_1];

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
void menu_draw_series_event(void);
void menu_draw_bike_setup(void);
void menu_draw_suspension(void);
void menu_draw_stability(void);
void menu_draw_controls(void);
void menu_draw_graphics(void);
void menu_draw_multiplayer(void);
void menu_draw_quit(void);
// The console over the game view, without the backdrop.
void console_draw(void);

struct BikeDef;

// The physical read-out beside Suspension and Gearing row `item` for the slider value; 0 and an
// empty text for the rows without one.
int menu_suspension_readout(const BikeDef *def, int item, double value, char *out, int size);
// A roster text from the server: cut to fit and empty when missing.
void menu_roster_text(const char *source, int max_length, char *out, int size);

struct Series;

// One row of the series standings table: a rider (the robots 0 .. N - 1, the player N) and its
// points over the rounds up to the end of a block of eight.
struct SeriesRow {
    int rider;
    int total;
};
enum { SERIES_ROUNDS_PER_BLOCK = 8 };

// For mem_heap_sort: the higher total first, on equal totals the lower rider.
int menu_compare_series_rows(const void *a, const void *b);
// The rounds of a series: an event whose first round point is not 0 ends one.
int menu_series_round_count(const Series *series);
// The first and the last (round-ending) event of round r (from 0); 0 when there is no such round.
int menu_series_round(const Series *series, int r, int *first, int *end);
// The N + 1 rows of block (rounds 8 block + 1 .. 8 block + 8) in table order; their count.
int menu_series_rows(const Series *series, int block, SeriesRow rows[]);
// What the table shows for a rider in a round: "-", "%d (%d)", "%d (%d-%d)", "- (%d-)", ...
void menu_series_cell(const Series *series, int first, int end, int rider, char *out, int size);

// The disclaimer's alpha at that game_clock: whole for the first 9 s, gone from 10 s.
float menu_disclaimer_alpha(double clock);
