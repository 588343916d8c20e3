// Menu key handling. Built so far: the menu keys and the menu state. No screen handles keys
// yet, so a key in a menu does nothing, and the quit screen cannot be reached.
#include "shell/menu.h"

#include "platform/kova.h"

MenuKeys menu_keys;
int menu_screen = MENU_MAIN;
int menu_selected;
int menu_screen_changed;
int quit_requested;
int rotate_lineup;
char server_history[SERVER_HISTORY_LINES][SERVER_HISTORY_LINE_SIZE];
int demo_page;
WidgetButton demo_entries[MENU_LIST_ENTRIES];
WidgetButton series_entries[MENU_LIST_ENTRIES];
WidgetButton chooser_entries[MENU_LIST_ENTRIES];
WidgetButton chooser_title;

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

void menu_key(int32_t code)
{
    (void)code;
}
