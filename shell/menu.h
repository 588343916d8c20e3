// Menu key handling: the open screen, the menu keys and what each key does on each screen.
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

extern MenuKeys menu_keys;
extern int menu_screen;
extern int menu_selected;
extern int menu_screen_changed; // the screen changed during this frame's events
extern int quit_requested;      // the quit screen answered; the frame loop ends
extern int rotate_lineup;       // "--rotate-lineup": places the line-up turns after each Start
extern char server_history[SERVER_HISTORY_LINES][SERVER_HISTORY_LINE_SIZE];
extern int demo_page; // the page of the Playback Race list
extern WidgetButton demo_entries[MENU_LIST_ENTRIES];
extern WidgetButton series_entries[MENU_LIST_ENTRIES]; // the page is series_page
extern WidgetButton chooser_entries[MENU_LIST_ENTRIES];
extern WidgetButton chooser_title; // its label is the title

void menu_keys_lookup(PlatformWindow *window);
// A press (or MENU_KEY_DRAG) for the open screen.
void menu_key(int32_t code);
