// The config file. Every setting that outlives a run is one line "key=value", written in a fixed
// order by one table: the plain integers, the settings records of each kind, the 40 gate choices
// and the 16 remembered server names. Keys are the settings' member names and are compared
// exactly; a line with an unknown key, no '=' or a value that does not fit its kind is skipped
// and the rest of the file still counts, so files of older and newer builds read here too.
//
// Order matters in two places. "stability" rewrites the twelve Advanced Stability settings
// through the presets, so the ten of them written after it come back as stored while "leveling"
// and "roll_damping", written before it, come back as the preset gives them. "bike" rebuilds
// the Bike Graphics list for its model, so it is written before "bike_texture".
//
// Writing goes to "config.tmp" beside the file and is renamed over it only once all of it
// reached the disk: a full disk or a crash mid-write leaves the previous settings in place.
#include "shell/config.h"

#include "bike/bikedef.h"
#include "platform/kova.h"
#include "services/files/file_layer.h"
#include "services/files/file_save.h"
#include "services/util/memory.h"
#include "shell/frame_loop.h"
#include "shell/hud.h"
#include "shell/menu.h"
#include "shell/scene.h"
#include "shell/settings.h"
#include "shell/skins.h"
#include "shell/stability.h"

#include <ctype.h>
#include <limits.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { CONFIG_LINE_SIZE = 1024 };

static const char config_file_name[] = "config";

enum ConfigKind {
    CONFIG_INTEGER, // an int with its range
    CONFIG_NUMBER,
    CONFIG_CHOICE,
    CONFIG_TEXT,
    CONFIG_BINDING,
    CONFIG_GATES,          // the key and two digits, one line per gate
    CONFIG_SERVER_HISTORY, // the key and two digits, one line per remembered server
};

struct ConfigKey {
    const char *key;
    ConfigKind kind;
    void *target;
    int min, max; // integers only
};

#define CONFIG_SETTING(kind, member) {#member, kind, &settings.member, 0, 0}
#define CONFIG_NUMBER_KEY(member) CONFIG_SETTING(CONFIG_NUMBER, member)
#define CONFIG_CHOICE_KEY(member) CONFIG_SETTING(CONFIG_CHOICE, member)
#define CONFIG_TEXT_KEY(member) CONFIG_SETTING(CONFIG_TEXT, member)
#define CONFIG_BINDING_KEY(member) CONFIG_SETTING(CONFIG_BINDING, member)

// In the order of writing.
static const ConfigKey config_keys[] = {
    {"xres", CONFIG_INTEGER, &xres, WINDOW_SIZE_MIN, WINDOW_SIZE_MAX},
    {"yres", CONFIG_INTEGER, &yres, WINDOW_SIZE_MIN, WINDOW_SIZE_MAX},
    {"draw_fps", CONFIG_INTEGER, &draw_fps, INT_MIN, INT_MAX},
    {"draw_ping", CONFIG_INTEGER, &draw_ping, INT_MIN, INT_MAX},
    {"draw_time", CONFIG_INTEGER, &draw_time, INT_MIN, INT_MAX},
    {"spy", CONFIG_INTEGER, &spy_mode, INT_MIN, INT_MAX},

    CONFIG_CHOICE_KEY(record),
    CONFIG_CHOICE_KEY(skill),
    CONFIG_NUMBER_KEY(minutes),
    CONFIG_NUMBER_KEY(laps),
    {"slot", CONFIG_GATES, settings.slot, 0, 0},

    CONFIG_NUMBER_KEY(ghost_fade_distance),
    CONFIG_CHOICE_KEY(time_trial_abort),
    CONFIG_CHOICE_KEY(bike),
    CONFIG_TEXT_KEY(number),
    CONFIG_TEXT_KEY(name),
    CONFIG_CHOICE_KEY(rider_texture),
    CONFIG_CHOICE_KEY(head_texture),
    CONFIG_CHOICE_KEY(bike_texture),
    CONFIG_CHOICE_KEY(wheel_texture),

    CONFIG_NUMBER_KEY(leveling),
    CONFIG_NUMBER_KEY(roll_damping),
    CONFIG_NUMBER_KEY(stability),
    CONFIG_NUMBER_KEY(steering_strength),
    CONFIG_NUMBER_KEY(max_steering_force),
    CONFIG_NUMBER_KEY(roll_limit_angle),
    CONFIG_NUMBER_KEY(roll_limit_factor),
    CONFIG_NUMBER_KEY(steering_damping),
    CONFIG_NUMBER_KEY(land_damping_falloff),
    CONFIG_NUMBER_KEY(land_damping_factor),
    CONFIG_NUMBER_KEY(direct_steering),
    CONFIG_NUMBER_KEY(slow_damping_speed),
    CONFIG_NUMBER_KEY(slow_damping_factor),

    CONFIG_CHOICE_KEY(arcade),
    CONFIG_CHOICE_KEY(front_brake),
    CONFIG_CHOICE_KEY(rear_brake),
    CONFIG_CHOICE_KEY(stop_wheelies),
    CONFIG_CHOICE_KEY(auto_shift),
    CONFIG_CHOICE_KEY(auto_dab),
    CONFIG_CHOICE_KEY(sticky_dab),
    CONFIG_CHOICE_KEY(reverse_steering),
    CONFIG_CHOICE_KEY(lean_indicator),

    CONFIG_NUMBER_KEY(brake_torque),
    CONFIG_NUMBER_KEY(rear_brake_torque),
    CONFIG_NUMBER_KEY(auto_clutch_rpms),
    CONFIG_NUMBER_KEY(fork_compression_adjustment),
    CONFIG_NUMBER_KEY(fork_rebound_adjustment),
    CONFIG_NUMBER_KEY(max_dab_speed),
    CONFIG_NUMBER_KEY(front_sprocket_adjustment),
    CONFIG_NUMBER_KEY(rear_sprocket_adjustment),
    CONFIG_NUMBER_KEY(shock_compression_adjustment),
    CONFIG_NUMBER_KEY(shock_rebound_adjustment),
    CONFIG_NUMBER_KEY(fork_spring_rate_adjustment),
    CONFIG_NUMBER_KEY(fork_preload_adjustment),
    CONFIG_NUMBER_KEY(fork_oil_level_adjustment),
    CONFIG_NUMBER_KEY(rider_ydamping),
    CONFIG_NUMBER_KEY(rider_zspring),
    CONFIG_NUMBER_KEY(shock_spring_rate_adjustment),
    CONFIG_NUMBER_KEY(shock_preload_adjustment),
    CONFIG_NUMBER_KEY(rider_yspring),
    CONFIG_NUMBER_KEY(rider_zdamping),
    CONFIG_NUMBER_KEY(rider_mass_distribution),

    CONFIG_CHOICE_KEY(video_mode),
    CONFIG_TEXT_KEY(server_name),
    {"server_name_hist", CONFIG_SERVER_HISTORY, server_history, 0, 0},

    CONFIG_NUMBER_KEY(ground_detail),
    CONFIG_NUMBER_KEY(ground_texture_detail),
    CONFIG_CHOICE_KEY(ground_texture_dim),
    CONFIG_CHOICE_KEY(ground_mipmaps),
    CONFIG_CHOICE_KEY(use_fbo),
    CONFIG_CHOICE_KEY(use_shader),
    CONFIG_CHOICE_KEY(lens_flare),
    CONFIG_NUMBER_KEY(roost_density),
    CONFIG_CHOICE_KEY(hide_rider),
    CONFIG_NUMBER_KEY(model_detail),
    CONFIG_CHOICE_KEY(rigid_camera),
    CONFIG_NUMBER_KEY(model_texture_detail),
    CONFIG_NUMBER_KEY(volume),
    CONFIG_NUMBER_KEY(fov),
    CONFIG_NUMBER_KEY(first_person_height),
    CONFIG_NUMBER_KEY(first_person_angle),
    CONFIG_CHOICE_KEY(playback_mode),

    {"billboard_optimize_lookahead", CONFIG_INTEGER, &billboard_lookahead, INT_MIN, INT_MAX},

    CONFIG_BINDING_KEY(throttle_key),
    CONFIG_BINDING_KEY(front_brake_key),
    CONFIG_BINDING_KEY(rear_brake_key),
    CONFIG_BINDING_KEY(left_key),
    CONFIG_BINDING_KEY(right_key),
    CONFIG_BINDING_KEY(clutch_key),
    CONFIG_BINDING_KEY(upshift_key),
    CONFIG_BINDING_KEY(downshift_key),
    CONFIG_BINDING_KEY(dab_key),
    CONFIG_BINDING_KEY(back_up_key),
    CONFIG_BINDING_KEY(lean_forward_key),
    CONFIG_BINDING_KEY(lean_backward_key),
    CONFIG_BINDING_KEY(pause_key),
    CONFIG_BINDING_KEY(step_key),
    CONFIG_BINDING_KEY(rewind_key),
    CONFIG_BINDING_KEY(skip_key),
    CONFIG_BINDING_KEY(prev_key),
    CONFIG_BINDING_KEY(next_key),
    CONFIG_BINDING_KEY(console_key),
    CONFIG_BINDING_KEY(screenshot_key),
};

#undef CONFIG_SETTING
#undef CONFIG_NUMBER_KEY
#undef CONFIG_CHOICE_KEY
#undef CONFIG_TEXT_KEY
#undef CONFIG_BINDING_KEY

static int numbered_count(const ConfigKey &entry)
{
    return entry.kind == CONFIG_GATES ? (int)MAX_RIDERS : (int)SERVER_HISTORY_LINES;
}

// Two digits ending the key, below count.
static int key_number(const char *digits, int count, int *number)
{
    if (!isdigit((unsigned char)digits[0]) || !isdigit((unsigned char)digits[1]) || digits[2])
        return 0;
    *number = (digits[0] - '0') * 10 + (digits[1] - '0');
    return *number < count;
}

// "ground_texture_distance" of older files is unknown here and so ignored like any other.
static const ConfigKey *find_key(const char *key, int *number)
{
    for (const ConfigKey &entry : config_keys) {
        if (entry.kind == CONFIG_GATES || entry.kind == CONFIG_SERVER_HISTORY) {
            size_t len = strlen(entry.key);
            if (strncmp(key, entry.key, len) == 0 &&
                key_number(key + len, numbered_count(entry), number))
                return &entry;
        } else if (strcmp(key, entry.key) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

// "%d" through the game's scan, which wraps past 32 bits: digits that do not print back as the
// value scanned, or a sign the value lost, were a number too long for an int.
static int read_integer(const char *text, int *out)
{
    int32_t value;
    if (file_scan_text(text, "%d", &value) != 1)
        return 0;
    const char *digits = text + strspn(text, " \t\n\v\f\r");
    int negative = *digits == '-';
    digits += *digits == '-' || *digits == '+';
    while (digits[0] == '0' && isdigit((unsigned char)digits[1]))
        digits++;
    if ((negative && value > 0) || (!negative && value < 0))
        return 0;
    char own[16];
    snprintf(own, sizeof own, "%u", negative ? 0u - (uint32_t)value : (uint32_t)value);
    size_t len = strspn(digits, "0123456789");
    if (len != strlen(own) || strncmp(digits, own, len) != 0)
        return 0;
    *out = value;
    return 1;
}

static void store_bike(const char *value)
{
    if (widget_choice_set_by_name(&settings.bike, bike_alias(value)))
        menu_list_bike_skins();
}

static void config_store(const char *key, const char *value)
{
    int number = 0;
    const ConfigKey *entry = find_key(key, &number);
    if (!entry)
        return;
    switch (entry->kind) {
    case CONFIG_INTEGER: {
        int parsed;
        if (read_integer(value, &parsed) && parsed >= entry->min && parsed <= entry->max)
            *(int *)entry->target = parsed;
        break;
    }
    case CONFIG_NUMBER: {
        SettingNumber *setting = (SettingNumber *)entry->target;
        if (widget_number_set_from_text(setting, value) && setting == &settings.stability)
            bike_options_from_stability((int)setting->value);
        break;
    }
    case CONFIG_CHOICE:
        if (entry->target == &settings.bike)
            store_bike(value);
        else
            widget_choice_set_by_name((SettingChoice *)entry->target, value);
        break;
    case CONFIG_TEXT:
        widget_text_set((SettingText *)entry->target, value);
        break;
    case CONFIG_BINDING:
        config_parse_binding((SettingBinding *)entry->target, value);
        break;
    case CONFIG_GATES:
        widget_choice_set_by_name(&settings.slot[number], value);
        break;
    case CONFIG_SERVER_HISTORY:
        if (strlen(value) < SERVER_HISTORY_LINE_SIZE)
            snprintf(server_history[number], SERVER_HISTORY_LINE_SIZE, "%s", value);
        break;
    }
}

static void binding_clear(SettingBinding *binding)
{
    binding->key_name = nullptr;
    binding->key_code = 0;
    binding->axis_name = nullptr;
    binding->axis = nullptr;
    binding->axis_min = 0.0f;
    binding->axis_max = 1.0f;
}

int config_parse_binding(SettingBinding *binding, const char *text)
{
    while (isspace((unsigned char)*text))
        text++;
    float lo, hi;
    const char *close = text[0] == '(' ? strchr(text, ')') : nullptr;
    if (close && file_scan_text(text, "(%f,%f)", &lo, &hi) == 2) {
        // The channel divides by the range's width; a binding that would read as NaN stays.
        if (!isfinite(lo) || !isfinite(hi) || lo == hi)
            return 0;
        binding_clear(binding);
        binding->axis_min = lo;
        binding->axis_max = hi;
        binding->axis_name = mem_intern_string(close + 1);
        return 1;
    }
    binding_clear(binding);
    if (strncmp(text, "(k)", 3) == 0)
        text += 3;
    binding->key_name = mem_intern_string(text);
    return 1;
}

// The first line break ends a line in the file, so a text is written up to it.
static int write_text(Stream *out, const char *key, const char *text)
{
    return file_printf(out, "%s=%.*s\n", key, (int)strcspn(text, "\r\n"), text) > 0;
}

static const char *choice_name(const SettingChoice *choice)
{
    if (!choice->choices || choice->index < 0 || choice->index >= choice->count ||
        !choice->choices[choice->index])
        return "";
    return choice->choices[choice->index];
}

static int write_entry(Stream *out, const ConfigKey &entry)
{
    char key[64];
    int ok = 1;
    switch (entry.kind) {
    case CONFIG_INTEGER:
        return file_printf(out, "%s=%d\n", entry.key, *(const int *)entry.target) > 0;
    case CONFIG_NUMBER:
        return file_printf(out, "%s=%f\n", entry.key,
                           ((const SettingNumber *)entry.target)->value) > 0;
    case CONFIG_CHOICE:
        return write_text(out, entry.key, choice_name((const SettingChoice *)entry.target));
    case CONFIG_TEXT:
        return write_text(out, entry.key, ((const SettingText *)entry.target)->buffer);
    case CONFIG_BINDING: {
        const SettingBinding *binding = (const SettingBinding *)entry.target;
        if (binding->key_name)
            return file_printf(out, "%s=(k)%s\n", entry.key, binding->key_name) > 0;
        if (binding->axis_name)
            return file_printf(out, "%s=(%f,%f)%s\n", entry.key, (double)binding->axis_min,
                               (double)binding->axis_max, binding->axis_name) > 0;
        return 1;
    }
    case CONFIG_GATES:
    case CONFIG_SERVER_HISTORY:
        for (int i = 0; i < numbered_count(entry); i++) {
            snprintf(key, sizeof key, "%s%02d", entry.key, i);
            ok = write_text(out, key,
                            entry.kind == CONFIG_GATES ? choice_name(&settings.slot[i])
                                                       : server_history[i]) &&
                 ok;
        }
        return ok;
    }
    return ok;
}

// One line of the file with its line feed; what passes the buffer's size is dropped, so the
// tail of a long line is never read as a line of its own. 0 at the end of the file.
static int read_line(Stream *in, char *line, int size)
{
    int c = file_getc(in);
    if (c < 0)
        return 0;
    int stored = 0;
    for (; c >= 0; c = file_getc(in)) {
        if (stored < size - 1)
            line[stored++] = (char)c;
        if (c == '\n')
            break;
    }
    line[stored] = '\0';
    return 1;
}

void config_read(void)
{
    Stream *in = file_open("@config", "rb");
    if (!in)
        return;
    char line[CONFIG_LINE_SIZE];
    while (read_line(in, line, sizeof line)) {
        char *equals = strchr(line, '=');
        if (!equals)
            continue;
        *equals = '\0';
        char *value = equals + 1;
        size_t len = strlen(value);
        while (len > 0 && (value[len - 1] == '\n' || value[len - 1] == '\r'))
            value[--len] = '\0';
        config_store(line, value);
    }
    file_close(in);
}

void config_write(void)
{
    const char *home = file_search_folder(0);
    if (!home)
        return;
    char *path = file_join_path(home, config_file_name);
    Stream *out = path ? file_save_open(path, "wb") : nullptr;
    if (out) {
        int ok = 1;
        for (const ConfigKey &entry : config_keys)
            ok = write_entry(out, entry) && ok;
        file_save_close(out, ok);
    }
    free(path);
}
