// The shell's answers to the network client, which sits below the settings and menus.
#include "shell/net_shell.h"

#include "net/net_client.h"
#include "shell/menu.h"
#include "shell/settings.h"
#include "shell/skins.h"

// Fills net_hooks with callbacks through which the network client asks about the local rider, the
// arcade and record settings, the open menu and the known skins. They look at the live settings,
// menu_screen and skin lists when called. The texts handed out for the local rider point into that
// data, and an entry that is missing becomes an empty text, so none of them is null.
static const char *listed_path(const GrowArray *paths, int index)
{
    if (index < 0 || index >= paths->count)
        return "";
    const char *path = ((const char *const *)paths->items)[index];
    return path ? path : "";
}

static void local_rider(NetLocalRider *out)
{
    int bike = settings.bike.index;
    out->bike = settings.bike.choices && bike >= 0 && bike < settings.bike.count
                    ? settings.bike.choices[bike]
                    : "";
    out->body = listed_path(&rider_skin_paths, settings.rider_texture.index);
    out->bike_skin = listed_path(&bike_skin_paths, settings.bike_texture.index);
    out->wheel_skin = listed_path(&wheel_skin_paths, settings.wheel_texture.index);
    out->helmet = listed_path(&helmet_skin_paths, settings.head_texture.index);
    out->number = settings.number.buffer ? settings.number.buffer : "";
    out->name = settings.name.buffer ? settings.name.buffer : "";
}

static int arcade_setting(void)
{
    // Only index 1 counts as arcade; other values give 0.
    return settings.arcade.index == 1;
}

static int bike_menu_open(void)
{
    // The chooser counts too, since the skin rows of Bike Setup can lead to it.
    return menu_screen == MENU_CHOOSER || menu_screen == MENU_BIKE_SETUP;
}

static int record_demo(void)
{
    return settings.record.index;
}

// Bike skins of any model are taken: the other riders need not ride the player's bike.
static int skin_known(int kind, const char *name)
{
    switch (kind) {
    case NET_SKIN_BODY:
        return skin_is_listed(name, rider_skin_prefix);
    case NET_SKIN_HELMET:
        return skin_is_listed(name, helmet_skin_prefix);
    case NET_SKIN_WHEEL:
        return skin_is_listed(name, wheel_skin_prefix);
    case NET_SKIN_BIKE:
        for (const char *prefix : bike_model_prefixes)
            if (skin_is_listed(name, prefix))
                return 1;
        return 0;
    default:
        return 0;
    }
}

void net_shell_install(void)
{
    // The hooks are filled by position, so their order here must follow the order of the fields in
    // the net_hooks type.
    net_hooks = {local_rider, arcade_setting, bike_menu_open, record_demo, skin_known};
}
