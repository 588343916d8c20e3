// Skin lists. Skins are found by name alone: any ".png" in the game data whose file name starts
// with a group's prefix is a skin of that group, wherever it lies, and the rest of the file name
// is what the menu shows. Bike skins are named after the bike's model, so the three model years
// of a bike share them and the list changes with the chosen bike. The lists live for the run;
// each rebuild empties and refills the same storage, which the choices point into.
#include "shell/skins.h"

#include "services/files/file_layer.h"
#include "services/util/memory.h"
#include "shell/settings.h"

#include <stdlib.h>
#include <string.h>

// The three model years of a bike share their model and so their skins.
const char *const bike_model_prefixes[BIKE_MODELS] = {
    "av250-", "bk250f-", "cz250-", "dn250f-", "av250-", "bk250f-", "cz250-", "dn250f-", "av250-",
    "bk250f-", "cz250-", "dn250f-", "dn250f_se-", "av125-", "bk125-", "cz125-", "dn125-",
};

static const char default_skin_name[] = "default";
const char rider_skin_prefix[] = "rider_body-";
const char helmet_skin_prefix[] = "rider_head-";
const char wheel_skin_prefix[] = "wheels-";

static int ends_with(const char *text, size_t len, const char *tail)
{
    size_t n = strlen(tail);
    return len >= n && memcmp(text + len - n, tail, n) == 0;
}

static void list_start(GrowArray *list)
{
    if (!list->items)
        mem_grow_array_create(list, (int32_t)sizeof(const char *));
    list->count = 0;
}

static void list_append(GrowArray *list, const char *text)
{
    kova_grow_array_append(list, &text);
}

// The last path part of a data file that is a skin of the group, else null.
static const char *skin_base(const char *name, size_t len, const char *prefix, size_t prefix_len)
{
    if (!ends_with(name, len, ".png") || ends_with(name, len, "_norm.png") ||
        ends_with(name, len, "_spec.png"))
        return nullptr;
    const char *slash = strrchr(name, '/');
    const char *base = slash ? slash + 1 : name;
    if (strlen(base) < prefix_len + 4 || strncmp(base, prefix, prefix_len) != 0)
        return nullptr;
    return base;
}

int skin_is_listed(const char *path, const char *prefix)
{
    if (!path || path[0] != '@')
        return 0;
    const char *name = path + 1;
    size_t len = strlen(name);
    if (!skin_base(name, len, prefix, strlen(prefix)))
        return 0;
    for (const char *const *file = file_list(); *file; file++)
        if (strcmp(*file, name) == 0)
            return 1;
    return 0;
}

void menu_list_skins(GrowArray *paths, GrowArray *names, const char *prefix)
{
    list_start(paths);
    list_start(names);
    list_append(paths, nullptr);
    list_append(names, mem_intern_string(default_skin_name));
    size_t prefix_len = strlen(prefix);
    for (const char *const *file = file_list(); *file; file++) {
        const char *name = *file;
        size_t len = strlen(name);
        const char *base = skin_base(name, len, prefix, prefix_len);
        if (!base)
            continue;
        size_t base_len = strlen(base);
        size_t shown = base_len - prefix_len - 4;
        char *at_name = (char *)mem_alloc(len + 2);
        at_name[0] = '@';
        memcpy(at_name + 1, name, len + 1);
        list_append(paths, mem_intern_string(at_name));
        // The display name is cut from the same buffer: the base without prefix and ".png".
        char *display = at_name + 1 + (base - name) + prefix_len;
        display[shown] = '\0';
        list_append(names, mem_intern_string(display));
        free(at_name);
    }
}

static void choice_fill(SettingChoice *choice, GrowArray *paths, GrowArray *names,
                        const char *prefix)
{
    menu_list_skins(paths, names, prefix);
    choice->choices = (const char *const *)names->items;
    choice->count = names->count;
}

void menu_list_bike_skins(void)
{
    int bike = settings.bike.index;
    if (bike < 0 || bike >= BIKE_MODELS)
        bike = 0;
    choice_fill(&settings.bike_texture, &bike_skin_paths, &bike_skin_names,
                bike_model_prefixes[bike]);
    settings.bike_texture.index = 0;
}

void menu_list_skin_choices(void)
{
    choice_fill(&settings.rider_texture, &rider_skin_paths, &rider_skin_names, rider_skin_prefix);
    choice_fill(&settings.head_texture, &helmet_skin_paths, &helmet_skin_names, helmet_skin_prefix);
    menu_list_bike_skins();
    choice_fill(&settings.wheel_texture, &wheel_skin_paths, &wheel_skin_names, wheel_skin_prefix);
}
