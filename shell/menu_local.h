// What the menu's key handlers share across their files (menu.cpp, menu_race.cpp,
// menu_setup.cpp, menu_multiplayer.cpp); nothing else includes it.
#pragma once

#include "shell/menu.h"

#include <stdint.h>

struct Bike;

enum { MENU_KEY_SPACE = 32 };

// A key that the platform does not know has code 0 and never matches.
int menu_is_key(int32_t code, int32_t key);
int menu_is_enter(int32_t code);
void menu_go(int screen); // opens screen with its first item selected
void menu_close(void);    // back to the game
// The selected item as a button: whether this key presses it.
int menu_item_pressed(int32_t code);
// The player's own bike while the viewed slot is the player's, else null.
Bike *menu_own_bike(void);
void menu_apply_options_to_own_bike(void);
// page held to the pages of a list of count names.
int menu_clamp_page(int page, int count);
// A choice whose pressing opens the chooser: the mouse button opens it wherever the cursor is.
void menu_choice_or_chooser(SettingChoice *choice, int32_t code, const char *title);
