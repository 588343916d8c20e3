// Command-line options. Each option is tested in a fixed order; the first that matches is
// handled. A value follows as the next argument or after "=" in the same one. Numbers are read
// with the C formats "%d" and "%f" and clamped where the option has a range; a number that does
// not parse, or a missing one, ends the run with the option's "Bad arg for" message. A window
// size or depth that cannot work is refused with a message and the previous value kept, so it
// never reaches the config file. Options whose subsystems are not running yet are stored all
// the same.
#include "shell/options.h"

#include "editor/editor.h"
#include "net/net_client.h"
#include "net/net_reliable.h"
#include "race/demo.h"
#include "services/files/file_layer.h"
#include "services/util/math_util.h"
#include "services/util/message.h"
#include "platform/kova.h"
#include "services/util/render_params.h"
#include "shell/hud.h"
#include "shell/menu.h"
#include "shell/rider_view.h"
#include "shell/settings.h"
#include "world/physics_threads.h"
#include "world/track_loader.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

ShellOptions shell_options = {1, 1, 0, 0, 0.0f, 0, 0, nullptr, 16, {0.0f, 2.52f, 0.52f}};

static const char link_prefix[] = "ruttmark:";

static void consume(ArgCursor *cursor, int count)
{
    cursor->next += count;
    cursor->remaining -= count;
}

int option_match(ArgCursor *cursor, const char *name, const char **value_out)
{
    if (cursor->remaining <= 0 || cursor->options_ended)
        return 0;
    const char *arg = cursor->next[0];
    if (!value_out) {
        if (strcmp(arg, name) != 0)
            return 0;
        consume(cursor, 1);
        return 1;
    }
    if (strcmp(arg, "--") == 0) {
        cursor->options_ended = 1;
        consume(cursor, 1);
        return 0;
    }
    if (strcmp(arg, name) == 0) {
        if (cursor->remaining >= 2) {
            *value_out = cursor->next[1];
            consume(cursor, 2);
        } else {
            *value_out = nullptr;
            consume(cursor, 1);
        }
        return 1;
    }
    size_t len = strlen(name);
    if (strncmp(arg, name, len) == 0 && arg[len] == '=') {
        *value_out = arg + len + 1;
        consume(cursor, 1);
        return 1;
    }
    return 0;
}

static int clamp_int(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// An option with a number that must parse: "%d" or "%f", stored by its own rule.
struct NumberOption {
    const char *name;
    int is_float;
    void (*store)(double value);
};

static const NumberOption number_options[] = {
    {"--texture-detail", 0,
     [](double v) { texture_detail = ground_texture_detail = clamp_int((int)v, 0, 4); }},
    {"--ground-texture-detail", 0,
     [](double v) { ground_texture_detail = clamp_int((int)v, 0, 4); }},
    {"--roostfrequency", 0, [](double v) { roost_frequency = clamp_int((int)v, 0, 1000); }},
    {"--erode", 1, [](double v) { roost_erode = clampf((float)v, 0.0f, 1.0f); }},
    {"--detail", 1, [](double v) { ground_detail = (float)v; }},
    {"--max-detail-distance", 1,
     [](double v) {
         max_detail_distance[0] = (float)v;
         max_detail_distance[1] = (float)v + 5.0f;
     }},
    {"--lod-scale", 1, [](double v) { lod_scale = clampf((float)v, 0.000001f, 1000000.0f); }},
    {"--lod-bias", 1, [](double v) { lod_bias = (float)v; }},
    {"--lock-fps", 1, [](double v) { shell_options.lock_fps = (float)v; }},
    {"--fake-lag", 1, [](double v) { fake_lag = clampf((float)v * 0.001f, 0.0f, 1.0f); }},
    {"--fake-loss", 0, [](double v) { fake_loss = clamp_int((int)v, 0, 100); }},
    {"--physics-threads", 0, [](double v) { physics_threads = clamp_int((int)v, 1, 16); }},
};

// 0 after writing the option's "Bad arg" message.
static int read_number(const NumberOption &option, const char *value, double *out)
{
    int i;
    float f;
    int ok = value && (option.is_float ? sscanf(value, "%f", &f) : sscanf(value, "%d", &i)) >= 1;
    if (!ok) {
        fprintf(stderr, "Bad arg for %s\n", option.name);
        return 0;
    }
    *out = option.is_float ? (double)f : (double)i;
    return 1;
}

// A "%d" option without an error message: a value that does not parse changes nothing.
static void read_unchecked(const char *value, int *out)
{
    int parsed;
    if (value && sscanf(value, "%d", &parsed) >= 1)
        *out = parsed;
}

// The colour depths a window can be asked for.
static const int window_depths[] = {15, 16, 24, 32};

static int depth_usable(int depth)
{
    for (int d : window_depths)
        if (d == depth)
            return 1;
    return 0;
}

// Said on standard error and in the log: the option's value is not taken.
static void refuse(const char *name, const char *value, const char *why)
{
    fprintf(stderr, "Refused %s %s: %s\n", name, value, why);
    kova_log("Refused %s %s: %s\n", name, value, why);
}

// A window side: kept as it was when it does not parse or cannot work.
static void read_window_side(const char *name, const char *value, int *out)
{
    int side = *out;
    read_unchecked(value, &side);
    if (side >= WINDOW_SIZE_MIN && side <= WINDOW_SIZE_MAX) {
        *out = side;
        return;
    }
    char why[64];
    snprintf(why, sizeof why, "a window side runs from %d to %d", WINDOW_SIZE_MIN, WINDOW_SIZE_MAX);
    refuse(name, value, why);
}

// Options that set a flag to a fixed value, in the order they are tested.
struct FlagOption {
    const char *name;
    int *target;
    int value;
};

static const FlagOption leading_flags[] = {
    {"--fugly", &flat_shading, 1},
    {"--nosound", &shell_options.nosound, 1},
    {"--novertexarrays", &no_vertex_arrays, 1},
    {"--nolearn", &learn_lines, 0},
    {"--debug", &debug_level, 1},
    {"--super-debug", &debug_level, 2},
    {"--practice", &tester_robots, 1},
    {"--warp", &shell_options.warp, 1},
};

// One option of the table, tested at the cursor: 1 matched and handled, 0 no match, -1 the run
// must end with status 1, 2 it must end with status 0.
static int option_step(ArgCursor *cursor)
{
    const char *v;

    for (const FlagOption &flag : leading_flags)
        if (option_match(cursor, flag.name, nullptr)) {
            *flag.target = flag.value;
            return 1;
        }
    for (const NumberOption &option : number_options)
        if (option_match(cursor, option.name, &v)) {
            double number;
            if (!read_number(option, v, &number))
                return -1;
            option.store(number);
            return 1;
        }
    if (option_match(cursor, "--record-audio", &v)) {
        if (v)
            shell_options.record_audio_name = v;
        return 1;
    }
    if (option_match(cursor, "--record-video", nullptr)) {
        shell_options.record_video = 1;
        return 1;
    }
    if (option_match(cursor, "--rotate-lineup", &v)) {
        read_unchecked(v, &rotate_lineup);
        return 1;
    }
    if (option_match(cursor, "--editor", nullptr)) {
        editor_enabled = 1;
        return 1;
    }
    if (option_match(cursor, "--hidden-pause", nullptr)) {
        shell_options.show_pause_text = 0;
        return 1;
    }
    if (option_match(cursor, "--hidden-hud", nullptr)) {
        shell_options.show_hud = 0;
        return 1;
    }
    if (option_match(cursor, "--bikes", &v)) {
        fprintf(stderr, "--bikes doesn't do anything anymore\n");
        return 1;
    }
    if (option_match(cursor, "--width", &v)) {
        read_window_side("--width", v, &xres);
        return 1;
    }
    if (option_match(cursor, "--height", &v)) {
        read_window_side("--height", v, &yres);
        return 1;
    }
    if (option_match(cursor, "--depth", &v)) {
        if (v && depth_usable(atoi(v)))
            shell_options.window_depth = atoi(v);
        else if (v)
            refuse("--depth", v, "the colour depth is 15, 16, 24 or 32");
        return 1;
    }
    // atoi values: a missing one leaves the setting as it was.
    struct AtoiOption {
        const char *name;
        int *target;
    };
    const AtoiOption atoi_options[] = {
        {"--draw-fps", &draw_fps},
        {"--draw-time", &draw_time},
        {"--draw-ping", &draw_ping},
        {"--draw-render-stats", &draw_render_stats},
    };
    for (const AtoiOption &option : atoi_options)
        if (option_match(cursor, option.name, &v)) {
            if (v)
                *option.target = atoi(v);
            return 1;
        }
    if (option_match(cursor, "--accurate-skip", nullptr)) {
        accurate_skip = 1;
        return 1;
    }
    if (option_match(cursor, "--track", &v)) {
        if (v)
            track_dir = v;
        return 1;
    }
    if (option_match(cursor, "--connect", &v)) {
        if (v)
            net_server_name = strncmp(v, link_prefix, sizeof link_prefix - 1) == 0
                                  ? v + sizeof link_prefix - 1
                                  : v;
        return 1;
    }
    if (option_match(cursor, "--password", &v)) {
        if (v)
            net_password = v;
        return 1;
    }
    if (option_match(cursor, "--chase-center", &v)) {
        float c[3];
        if (!v || sscanf(v, "%f,%f,%f", &c[0], &c[1], &c[2]) < 3) {
            fprintf(stderr, "Bad arg for --chase-center\n");
            return -1;
        }
        memcpy(shell_options.chase_center, c, sizeof c);
        return 1;
    }
    if (option_match(cursor, "--open-home", nullptr)) {
        file_open_home_folder();
        return 2;
    }
    if (option_match(cursor, "--glfinish", nullptr)) {
        shell_options.gl_finish = 1;
        return 1;
    }
    if (option_match(cursor, "--print-orientation", nullptr)) {
        print_orientation = 1;
        return 1;
    }
    return 0;
}

OptionsResult options_parse(ArgCursor *cursor)
{
    while (cursor->remaining > 0) {
        int step = option_step(cursor);
        if (step < 0)
            return OPTIONS_EXIT_ERROR;
        if (step == 2)
            return OPTIONS_EXIT_OK;
        if (step == 1)
            continue;
        if (cursor->remaining <= 0)
            break;
        const char *arg = cursor->next[0];
        if (arg[0] == '-' && !cursor->options_ended) {
            fprintf(stderr, "bad option '%s'\n", arg);
            return OPTIONS_EXIT_ERROR;
        }
        if (demo_play_name) {
            fprintf(stderr, "Too many files!\n");
            return OPTIONS_EXIT_ERROR;
        }
        demo_play_name = arg;
        consume(cursor, 1);
    }
    return OPTIONS_RUN;
}
