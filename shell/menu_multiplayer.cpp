// The Multiplayer screen's keys: connecting, disconnecting, asking for a restart, and the
// remembered servers.
#include "shell/menu.h"

#include "net/net_client.h"
#include "services/util/message.h"
#include "shell/menu_local.h"
#include "shell/menu_screens.h"
#include "shell/skins.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Turns key presses on the Multiplayer screen into changes to the connection and the server field.
// menu_key_multiplayer picks the work by the selected item, and net_socket decides whether the
// Connect button opens or ends a connection. Connecting records the field's text in
// server_history, which browse_server_history later copies back into the field.
static void connect(void)
{
    const char *text = settings.server_name.buffer;
    // An empty name or a repeat of the newest line is not recorded; an older duplicate is put in
    // front again.
    if (text[0] && strcmp(text, server_history[0]) != 0) {
        memmove(server_history[1], server_history[0],
                (SERVER_HISTORY_LINES - 1) * sizeof server_history[0]);
        snprintf(server_history[0], sizeof server_history[0], "%s", text);
        // The next page up then starts from the newest line.
        server_history_cursor = -1;
    }
    // A copy, so that later typing in the field leaves the name in use alone.
    snprintf(net_server_name_buffer, sizeof net_server_name_buffer, "%s", text);
    net_server_name = net_server_name_buffer;
    menu_close();
}

static void disconnect(void)
{
    // Only the state is set here; with state 0 the reset is done at once.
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
    if (menu_is_key(code, menu_keys.page_up)) {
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
    } else if (menu_is_key(code, menu_keys.page_down)) {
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
    case MULTIPLAYER_ITEM_BACK:
        if (menu_item_pressed(code))
            menu_go(MENU_MAIN);
        break;
    case MULTIPLAYER_ITEM_CONNECT:
        if (!menu_item_pressed(code))
            break;
        if (net_socket == -1)
            connect();
        else
            disconnect();
        break;
    case MULTIPLAYER_ITEM_RESTART:
        if (!menu_item_pressed(code))
            break;
        if (net_socket != -1 && net_state == NET_RACING)
            net_request_restart();
        menu_close();
        break;
    case MULTIPLAYER_ITEM_SERVER:
        browse_server_history(code);
        widget_text_key(&settings.server_name, code);
        break;
    }
}
