// Menu key handling: the open screen, the menu keys, what each key does on each screen, the
// list chooser with its pages of 20, and the races, demos, series events and connections that
// the menus start.
#pragma once

#include "shell/widgets.h"

#include <stdint.h>

struct PlatformWindow;

enum MenuScreen {
    MENU_NONE = -1, // the game
    MENU_MAIN = 0,
    MENU_NEW_RACE = 1,
    MENU_CHOOSER = 2,
    MENU_PLAYBACK = 3,
    MENU_SERIES_LIST = 4,
    MENU_SERIES_EVENT = 5,
    MENU_TIME_TRIAL = 6,
    MENU_BIKE_SETUP = 7,
    MENU_SUSPENSION = 8,
    MENU_STABILITY = 9,
    MENU_CONTROLS = 10,
    MENU_GRAPHICS = 11,
    MENU_MULTIPLAYER = 12,
    MENU_CONSOLE = 15,
    MENU_QUIT = 17,
    MENU_SCREENS = 18, // screen numbers stay below this
};

// Event codes of the menu keys, looked up by name at start-up; 0 when the name is unknown.
struct MenuKeys {
    int32_t up, down, left, right;
    int32_t enter, keypad_enter, esc, pause;
    int32_t cursor_left, cursor_right; // cursor_left is the menu mouse button
    int32_t page_up, page_down;
};

enum { SERVER_HISTORY_LINES = 16, SERVER_HISTORY_LINE_SIZE = 128, MENU_LIST_ENTRIES = 20 };

// The menus' state, for the whole run from its definition on.
struct MenuState {
    MenuKeys menu_keys;
    int menu_screen;
    int menu_selected;       // the selected item of the open screen
    int menu_screen_changed; // the screen changed during this frame's events
    int quit_requested;      // the quit screen answered; the frame loop ends
    int rotate_lineup;       // "--rotate-lineup": places the line-up turns after each Start

    // Multiplayer: the servers asked for, newest first, and the line the Server field shows (-1:
    // none).
    char server_history[SERVER_HISTORY_LINES][SERVER_HISTORY_LINE_SIZE];
    int server_history_cursor;
    char net_server_name_buffer[SERVER_HISTORY_LINE_SIZE]; // what net_server_name points at

    // The lists shown by page; an entry without a label is empty.
    int demo_page; // the page of the Playback Race list
    WidgetButton demo_entries[MENU_LIST_ENTRIES];
    WidgetButton series_entries[MENU_LIST_ENTRIES]; // the page is series_page
    SettingChoice *chooser_source;                  // the choice being chosen
    int chooser_page;
    WidgetButton chooser_entries[MENU_LIST_ENTRIES];
    WidgetButton chooser_title; // its label is the title
    int chooser_return;         // the screen the chooser goes back to
};
extern MenuState menu_state;

// The fields by their own names, for the screens, the config file and the frame loop.
extern MenuKeys &menu_keys;
extern int &menu_screen;
extern int &menu_selected;
extern int &menu_screen_changed;
extern int &quit_requested;
extern int &rotate_lineup;
extern char (&server_history)[SERVER_HISTORY_LINES][SERVER_HISTORY_LINE_SIZE];
extern int &server_history_cursor;
extern char (&net_server_name_buffer)[SERVER_HISTORY_LINE_SIZE];
extern int &demo_page;
extern WidgetButton (&demo_entries)[MENU_LIST_ENTRIES];
extern WidgetButton (&series_entries)[MENU_LIST_ENTRIES];
extern SettingChoice *&chooser_source;
extern int &chooser_page;
extern WidgetButton (&chooser_entries)[MENU_LIST_ENTRIES];
extern WidgetButton &chooser_title;
extern int &chooser_return;

void menu_keys_lookup(PlatformWindow *window);

// A press (or MENU_KEY_DRAG) for the open screen; nothing while menu_screen_changed is set.
void menu_key(int32_t code);

// The screens' own handlers, for the selected item; menu_key calls them.
void menu_key_main(int32_t code);
void menu_key_new_race(int32_t code);
void menu_key_playback(int32_t code);
void menu_key_series_list(int32_t code);
void menu_key_series_event(int32_t code);
void menu_key_time_trial(int32_t code);
void menu_key_bike_setup(int32_t code);
void menu_key_suspension(int32_t code);
void menu_key_stability(int32_t code);
void menu_key_controls(int32_t code);
void menu_key_graphics(int32_t code);
void menu_key_multiplayer(int32_t code);

// The next event of the selected series: 1 when a race was started, 0 when every event is done.
int menu_start_series_event(void);

// Pages of a list of count names: at least 1.
int menu_list_pages(int count);
// The names of one page into 20 entries; names past count leave the entry empty.
void menu_fill_page(WidgetButton entries[MENU_LIST_ENTRIES], const char *const *names, int count,
                    int page);
// The Points Series list's entries from the series names of series_page.
void menu_fill_series_entries(void);
