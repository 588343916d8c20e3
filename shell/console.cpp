// The console: the command line's keys and history, the log's scroll, and Enter running the
// line. A line opening with '/' or '\' is a command, any other line chat for the race server.
// Commands report only through posted messages; a word that names no command, and a command
// that needs a viewed bike without one, leave the line in the field as if Enter was not pressed.
#include "shell/console.h"

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/engine_sound.h"
#include "net/net_reliable.h"
#include "race/demo.h"
#include "race/race_start.h"
#include "services/files/file_layer.h"
#include "services/files/file_save.h"
#include "services/util/memory.h"
#include "services/util/message.h"
#include "shell/cameras.h"
#include "shell/frame_loop.h"
#include "shell/hud.h"
#include "shell/menu.h"
#include "shell/scene.h"
#include "shell/settings.h"
#include "shell/widgets.h"
#include "world/timing_gates.h"
#include "world/track_loader.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

char console_history[CONSOLE_HISTORY_LINES][CONSOLE_HISTORY_LINE_SIZE]; // for the run
int console_history_count = 1;
int console_history_cursor;
int console_scroll;

static const float PI = 3.14159265358979f;
enum { DEMO_NAME_LIMIT = 1024 };
static const char DEMO_SUFFIX[] = ".rkdemo";

// What Enter did with the line.
enum LineResult {
    LINE_TAKEN,  // into the history, the field emptied
    LINE_KEPT,   // left in the field, as typed
};

void console_reset(void)
{
    memset(console_history, 0, sizeof console_history);
    console_history_count = 1;
    console_history_cursor = 0;
    console_scroll = 0;
    widget_text_set(&console_line, "");
    console_line.cursor = 0;
}

int console_log_line(int row)
{
    // Early in a run the sum is negative: the ring index must still land in 0..999.
    int line = (message_log.next - CONSOLE_LOG_ROWS - console_scroll + row) % MESSAGE_LOG_LINES;
    return line < 0 ? line + MESSAGE_LOG_LINES : line;
}


static void save_track_info(void)
{
    if (!track_dir)
        return;
    const char *long_name = track_dir;
    for (int i = 0; i < track_count; i++)
        if (track_ids && track_ids[i] && track_names && strcmp(track_ids[i], track_dir) == 0)
            long_name = track_names[i];
    static const char suffix[] = ".trackinfo";
    size_t size = strlen(track_dir) + sizeof suffix + 1;
    char *name = (char *)mem_alloc(size);
    snprintf(name, size, "@%s%s", track_dir, suffix);
    Stream *out = file_save_open(name, "wb");
    if (!out) {
        free(name);
        return;
    }
    int ok = file_printf(out, "dir=%s\nlongname=%s\nfirstlap=%d\nnormallap=%d\nhash=", track_dir,
                         long_name, first_lap_gates, normal_lap_gates) >= 0;
    for (int k = 0; k < TRACK_DIGEST_SIZE && ok; k++)
        ok = file_printf(out, "%02x", track_digest[k]) >= 0;
    ok = ok && file_puts(out, "\n") >= 0;
    if (file_save_close(out, ok)) {
        char text[MESSAGE_LINE_SIZE];
        snprintf(text, sizeof text, "Track info saved to %s%s", track_dir, suffix);
        msg_print(text);
    }
    free(name);
}

static Bike *viewed_bike(void)
{
    return viewed_slot >= 0 && viewed_slot < MAX_RIDERS ? rider_bikes[viewed_slot] : nullptr;
}

static LineResult pipe_command(const char *args)
{
    Bike *bike = viewed_bike();
    if (!bike)
        return LINE_KEPT;
    float length = 5.0f, spread = 0.918207f, gain = -0.85f;
    int first = 0, last = 15;
    if (bike_is_two_stroke(bike)) {
        length = 1.75f;
        spread = 0.3f;
        gain = -0.75f;
    }
    file_scan_text(args, "%f %f %f %d %d", &length, &spread, &gain, &first, &last);
    pipe_set_taps(&engine_sounds[viewed_slot].pipe, length, spread, gain, first, last);
    msg_print("Pipe updated");
    return LINE_TAKEN;
}

static int ends_with(const char *text, const char *suffix)
{
    size_t n = strlen(text), m = strlen(suffix);
    return n >= m && strcmp(text + n - m, suffix) == 0;
}

static void name_demo(const char *args)
{
    if (time_trial || !demo_record_file) {
        msg_print("Not currently recording a demo");
        return;
    }
    while (*args == ' ' || *args == '\t')
        args++;
    size_t length = strcspn(args, " \t\r\n");
    // The buffer is smaller than the longest name the format allows; both limits hold.
    if (length + 8 > DEMO_NAME_LIMIT || length + 8 > DEMO_NAME_SIZE) {
        msg_print("Name too long");
        return;
    }
    snprintf(demo_rename_to, sizeof demo_rename_to, "%.*s", (int)length, args);
    if (!ends_with(demo_rename_to, DEMO_SUFFIX))
        strcat(demo_rename_to, DEMO_SUFFIX);
    msg_print("Demo name updated");
}

static LineResult camera_angle(const char *args)
{
    if (!viewed_bike())
        return LINE_KEPT;
    float yaw, pitch;
    if (file_scan_text(args, "%f %f", &yaw, &pitch) == 2) {
        free_camera_yaw = yaw * PI / 180.0f;
        free_camera_pitch = pitch * PI / 180.0f;
        free_camera_yaw_rate = free_camera_pitch_rate = 0;
        msg_print("Camera aimed");
    } else {
        msg_print("Usage: camangle <yaw> <pitch>");
    }
    return LINE_TAKEN;
}

static int starts(const char *word, const char *command)
{
    return strncmp(word, command, strlen(command)) == 0;
}

// The command after the '/' or '\', tried in a fixed order: the first three must stand alone,
// the others only begin the word and take what follows their name.
static LineResult run_command(const char *word)
{
    if (strcmp(word, "savetrackinfo") == 0) {
        save_track_info();
    } else if (strcmp(word, "renderstats") == 0) {
        draw_render_stats = 1;
        hud_clear_render_maxima();
    } else if (strcmp(word, "togglespy") == 0) {
        spy_mode = !spy_mode;
        msg_print(spy_mode ? "Spy mode ON" : "Spy mode OFF");
    } else if (starts(word, "bbopt")) {
        file_scan_text(word + strlen("bbopt"), "%d", &billboard_lookahead);
        msg_printf("Billboard optimization window is now %d", billboard_lookahead);
    } else if (starts(word, "pipe")) {
        return pipe_command(word + strlen("pipe"));
    } else if (starts(word, "namedemo")) {
        name_demo(word + strlen("namedemo"));
    } else if (starts(word, "camangle")) {
        return camera_angle(word + strlen("camangle"));
    } else if (starts(word, "fov")) {
        if (widget_number_set_from_text(&settings.fov, word + strlen("fov")))
            msg_print("fov set");
        else
            msg_print("Usage: fov <degrees>");
    } else {
        return LINE_KEPT;
    }
    return LINE_TAKEN;
}

static void take_into_history(void)
{
    snprintf(console_history[0], CONSOLE_HISTORY_LINE_SIZE, "%s", console_line.buffer);
    if (console_history_count < CONSOLE_HISTORY_LINES)
        console_history_count++;
    for (int i = console_history_count - 1; i >= 1; i--)
        memcpy(console_history[i], console_history[i - 1], CONSOLE_HISTORY_LINE_SIZE);
    console_history[0][0] = '\0';
    console_history_cursor = 0;
    widget_text_set(&console_line, "");
    console_line.cursor = 0;
}

static void run_line(void)
{
    const char *line = console_line.buffer;
    LineResult result;
    if (line[0] == '/' || line[0] == '\\')
        result = run_command(line + 1);
    else
        result = net_queue_text(line) ? LINE_TAKEN : LINE_KEPT;
    if (result == LINE_TAKEN)
        take_into_history();
}

// Up and down: the line being edited goes back into its history slot and another comes out.
static void browse_history(int step)
{
    snprintf(console_history[console_history_cursor], CONSOLE_HISTORY_LINE_SIZE, "%s",
             console_line.buffer);
    int cursor = console_history_cursor + step;
    if (cursor > console_history_count - 1)
        cursor = console_history_count - 1;
    if (cursor < 0)
        cursor = 0;
    console_history_cursor = cursor;
    widget_text_set(&console_line, console_history[cursor]);
    console_line.cursor = (int)strlen(console_line.buffer);
}

static int is(int32_t code, int32_t key)
{
    return key != 0 && code == key;
}

void console_key(int32_t code)
{
    if (is(code, menu_keys.enter) || is(code, menu_keys.keypad_enter)) {
        run_line();
    } else if (is(code, menu_keys.up)) {
        browse_history(1);
    } else if (is(code, menu_keys.down)) {
        browse_history(-1);
    } else if (is(code, menu_keys.page_up)) {
        console_scroll = console_scroll < CONSOLE_SCROLL_MAX ? console_scroll + 1
                                                             : CONSOLE_SCROLL_MAX;
    } else if (is(code, menu_keys.page_down)) {
        console_scroll = console_scroll > 0 ? console_scroll - 1 : 0;
    } else {
        widget_text_key(&console_line, code);
    }
}
