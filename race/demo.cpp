// Demos: recording races, playing them back and seeking in them.
//
// A demo is a text header, then one frame per tick of raw bytes:
//   "RK05 <riders> <duration ticks> <laps> <gate-drop tick>\n"
//   "<track folder>\n"
//   per rider: "<bike>|<body texture>|<bike texture>|<wheel texture>|<head texture>\n<number>\n"
// and each frame is the riders' packed states back to back, in slot order: 39 bytes each in
// version 5, 26 in the version 4 that older demos have. The first frame is the placement, and
// one follows every advance of the race clock, so frame k is the race at tick k and seeking is
// arithmetic on the offset. Online the states come from the snapshot history 127 ticks back,
// when late packets are in, so online demos start that much late.
//
// Playing gives the demo's riders to the slots that hold remote bikes, in order; riders beyond
// those are read past. At the end of the file the riders stop where they are and fall silent.
//
// A demo is outside input: a header is refused when its rider count does not fit the gate, when
// its first frame is not complete, or when its track is not one of the track list.
#include "race/demo.h"

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/bike_state.h"
#include "bike/engine_sound.h"
#include "platform/kova.h"
#include "race/race_start.h"
#include "race/race_tick.h"
#include "race/rider_slots.h"
#include "race/snapshot.h"
#include "race/standings.h"
#include "race/timing.h"
#include "services/files/file_layer.h"
#include "services/files/file_scan.h"
#include "services/util/memory.h"
#include "services/util/message.h"
#include "services/util/render_params.h"
#include "world/track_loader.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

Stream *demo_record_file;
char demo_rename_to[DEMO_NAME_SIZE];
Stream *demo_play_file;
const char *demo_play_name;
int demo_play_riders;
int demo_play_version;
int demo_frame_offset;
const char *demo_play_track;
DemoRider demo_riders[MAX_RIDERS];
int accurate_skip;
void (*demo_recorded_hook)(void);

const char DEFAULT_DEMO[] = "@demos/default.rkdemo";
const char LAST_LAP_DEMO[] = "lastlap.rkdemo";
const char FAST_LAP_DEMO[] = "fastlap.rkdemo";

enum {
    DEFAULT_START_TICK = 1792, // 14 s, for headers without one
    SNAPSHOT_DELAY = 127,      // ticks online recording stays behind
    HEADER_FIELDS = 5,
};

namespace {
// The recording, from its start to its stop: the slots written each frame, fixed by the header.
struct Recording {
    int slots[MAX_RIDERS];
    int count;
    int ok;         // every write went through
    char *path;     // for the close's report
};
} // namespace
static Recording s_recording;

static int online(void)
{
    return net_socket != -1;
}

static int recorded_slot(int slot)
{
    if (!rider_bikes[slot])
        return 0;
    int kind = rider_kinds[slot];
    if (!online())
        return kind == SLOT_PLAYER || kind == SLOT_AUTOPILOT;
    if (net_race_slot == MAX_RIDERS) // warm-up
        return kind == SLOT_REMOTE || kind == SLOT_AUTOPILOT;
    return 1;
}

static const char *or_empty(const char *text)
{
    return text ? text : "";
}

// In a time trial the track's lap demo, else the default; free() it.
static char *demo_path(const char *lap_demo)
{
    if (time_trial)
        return track_dir ? track_path(lap_demo) : nullptr;
    return strdup(DEFAULT_DEMO);
}

static void write_header(Stream *out)
{
    file_printf(out, "RK05 %d %d %d %d\n", s_recording.count, race_duration_ticks, race_laps,
                race_start_tick);
    file_printf(out, "%s\n", or_empty(track_dir));
    for (int k = 0; k < s_recording.count; k++) {
        int slot = s_recording.slots[k];
        const Bike *bike = rider_bikes[slot];
        const char *body, *texture, *wheels, *head;
        if (online()) {
            const NetRider *r = &net_riders[slot];
            body = r->body_texture;
            texture = r->bike_texture;
            wheels = r->wheel_texture;
            head = r->head_texture;
        } else {
            body = bike_rider_body_skin(bike);
            texture = bike_skin(bike);
            wheels = bike_wheels_skin(bike);
            head = bike_rider_head_skin(bike);
        }
        file_printf(out, "%s|%s|%s|%s|%s\n%s\n", or_empty(bike_name(bike)), or_empty(body),
                    or_empty(texture), or_empty(wheels), or_empty(head),
                    or_empty(bike_number(bike)));
    }
}

static void clear_header(void)
{
    demo_play_track = nullptr;
    for (DemoRider &r : demo_riders)
        r = DemoRider{};
}

// One header line without its "\n"; 0 when it is longer than DEMO_LINE_MAX, holds a NUL or the
// file ends first. *offset counts the bytes taken.
static int read_line(Stream *in, char line[DEMO_LINE_MAX + 1], int *offset)
{
    for (int n = 0;; n++) {
        int c = file_getc(in);
        if (c <= 0)
            return 0;
        ++*offset;
        if (c == '\n') {
            line[n] = '\0';
            return 1;
        }
        if (n == DEMO_LINE_MAX)
            return 0;
        line[n] = (char)c;
    }
}

static const char *pooled_or_null(const char *text)
{
    return text[0] ? mem_intern_string(text) : nullptr;
}

// "bike|body|bike texture|wheels|head"; fields past the fifth are dropped, missing ones empty.
static void read_rider_line(char *line, DemoRider *r)
{
    const char *fields[HEADER_FIELDS] = {"", "", "", "", ""};
    char *next = line;
    for (int i = 0; i < HEADER_FIELDS && next; i++) {
        fields[i] = next;
        char *bar = strchr(next, '|');
        if (bar)
            *bar++ = '\0';
        next = bar;
    }
    r->bike_name = pooled_or_null(fields[0]);
    r->body_texture = pooled_or_null(fields[1]);
    r->bike_texture = pooled_or_null(fields[2]);
    r->wheel_texture = pooled_or_null(fields[3]);
    r->head_texture = pooled_or_null(fields[4]);
}

static const char *known_track(const char *folder)
{
    for (int i = 0; i < track_count; i++)
        if (track_ids[i] && strcmp(track_ids[i], folder) == 0)
            return track_ids[i];
    return nullptr;
}

namespace {
struct Header {
    int version, riders, duration, laps, start, has_laps;
};
} // namespace

static int read_header(Stream *in, Header *h, int *offset)
{
    char line[DEMO_LINE_MAX + 1];
    if (!read_line(in, line, offset))
        return 0;
    h->start = DEFAULT_START_TICK;
    int values = file_scan_text(line, "RK%d %d %d %d %d", &h->version, &h->riders, &h->duration,
                                &h->laps, &h->start);
    if (values < 3 || (h->version != 4 && h->version != 5))
        return 0;
    h->has_laps = values >= 4;
    if (h->riders < 0 || h->riders > MAX_RIDERS) {
        kova_log("Demo of %d riders refused\n", h->riders);
        return 0;
    }
    if (!read_line(in, line, offset))
        return 0;
    demo_play_track = known_track(line);
    if (!demo_play_track) {
        char text[200];
        snprintf(text, sizeof text, "Can't find track '%.150s'\n", line);
        msg_print(text);
        return 0;
    }
    for (int i = 0; i < h->riders; i++) {
        DemoRider *r = &demo_riders[i];
        if (!read_line(in, line, offset))
            return 0;
        read_rider_line(line, r);
        if (!read_line(in, line, offset))
            return 0;
        size_t n = strnlen(line, sizeof r->number - 1); // cut to three characters
        memcpy(r->number, line, n);
        r->number[n] = '\0';
    }
    return 1;
}

// Takes count bytes; 1 when all were there.
static int skip_bytes(Stream *in, int64_t count)
{
    uint8_t block[1024];
    while (count > 0) {
        int32_t n = count < (int64_t)sizeof block ? (int32_t)count : (int32_t)sizeof block;
        if (file_read(in, block, n) != n)
            return 0;
        count -= n;
    }
    return 1;
}

// Checks that the first frame is whole and leaves the stream at it again; a gzip stream cannot
// seek, so it is opened afresh. Null when the frame is short or the file cannot be reopened.
static Stream *at_complete_first_frame(Stream *in, const char *path, int frame_bytes)
{
    if (!skip_bytes(in, frame_bytes)) {
        kova_log("Demo %s has no complete frame\n", path);
        file_close(in);
        return nullptr;
    }
    if (file_seek(in, demo_frame_offset))
        return in;
    file_close(in);
    in = file_open(path, "rb");
    if (in && !skip_bytes(in, demo_frame_offset)) {
        file_close(in);
        in = nullptr;
    }
    return in;
}

// Cuts the bike's gates back to those passed by tick t.
static void rewind_timing(Bike *bike, int t)
{
    while (bike->gates_passed > 0) {
        int k = bike->gates_passed - 1;
        int tick = k < bike->gate_ticks.count ? ((const int32_t *)bike->gate_ticks.items)[k] : -1;
        if (tick != -1 && tick <= t)
            return;
        timing_truncate(bike, k);
        results_final = 0;
        if (bike->gates_passed > k)
            return;
    }
}

void demo_start_recording(void)
{
    if (demo_record_file)
        demo_stop_recording();
    char *path = demo_path(LAST_LAP_DEMO);
    Stream *out = path ? file_open(path, "wb") : nullptr;
    if (!out) {
        kova_log("Can't record demo %s\n", or_empty(path));
        free(path);
        return;
    }
    s_recording.count = 0;
    for (int slot = 0; slot < MAX_RIDERS; slot++)
        if (recorded_slot(slot))
            s_recording.slots[s_recording.count++] = slot;
    s_recording.ok = 1;
    s_recording.path = path;
    demo_record_file = out;
    write_header(out);
}

void demo_record_frame(void)
{
    if (!demo_record_file)
        return;
    int tick = current_tick - SNAPSHOT_DELAY;
    if (online() && tick < 0)
        return;
    uint8_t frame[(int)MAX_RIDERS * (int)BIKE_STATE_SIZE];
    for (int k = 0; k < s_recording.count; k++) {
        int slot = s_recording.slots[k];
        uint8_t *record = frame + k * BIKE_STATE_SIZE;
        if (online())
            snapshot_at_tick(slot, record, tick);
        else if (rider_bikes[slot])
            bike_state_pack(rider_bikes[slot], record);
        else
            memset(record, 0, BIKE_STATE_SIZE);
    }
    size_t bytes = (size_t)s_recording.count * BIKE_STATE_SIZE;
    if (file_write(demo_record_file, frame, bytes) != bytes || file_flush(demo_record_file) != 0)
        s_recording.ok = 0;
}

void demo_stop_recording(void)
{
    int recorded = 0;
    if (demo_record_file) {
        file_close_written(demo_record_file, s_recording.ok, s_recording.path);
        recorded = file_index_update(s_recording.path);
        demo_record_file = nullptr;
    }
    free(s_recording.path);
    s_recording = Recording{};
    if (demo_rename_to[0]) {
        char to[DEMO_NAME_SIZE + 16];
        snprintf(to, sizeof to, "@demos/%s", demo_rename_to);
        if (file_rename_no_replace(DEFAULT_DEMO, to)) {
            file_index_update(DEFAULT_DEMO);
            file_index_update(to);
        } else {
            kova_log("Can't rename %s to %s\n", DEFAULT_DEMO, to);
        }
        demo_rename_to[0] = '\0';
    }
    if (recorded && demo_recorded_hook)
        demo_recorded_hook();
}

int demo_open_playback(void)
{
    clear_header();
    demo_play_riders = 0;
    if (demo_play_file)
        file_close(demo_play_file);
    demo_play_file = nullptr;
    char *path = demo_play_name ? strdup(demo_play_name) : demo_path(FAST_LAP_DEMO);
    Stream *in = path ? file_open(path, "rb") : nullptr;
    if (!in) {
        if (demo_play_name)
            kova_log("Can't find demo %s\n", demo_play_name);
        free(path);
        return 0;
    }
    Header h = {};
    int offset = 0;
    int ok = read_header(in, &h, &offset);
    if (ok) {
        demo_frame_offset = offset;
        in = at_complete_first_frame(in, path, h.riders * bike_state_size(h.version));
        ok = in != nullptr;
    } else {
        kova_log("Can't read demo %s\n", path);
        file_close(in);
    }
    free(path);
    if (!ok) {
        clear_header();
        return 0;
    }
    demo_play_file = in;
    demo_play_riders = h.riders;
    demo_play_version = h.version;
    race_start_tick = h.start;
    race_duration_ticks = h.duration;
    if (h.has_laps)
        race_laps = h.laps;
    return 1;
}

void demo_read_frame(void)
{
    if (!demo_play_file)
        return;
    int size = bike_state_size(demo_play_version);
    int left = demo_play_riders;
    uint8_t record[BIKE_STATE_SIZE];
    for (int slot = 0; slot < MAX_RIDERS && left > 0; slot++) {
        Bike *bike = rider_bikes[slot];
        if (!bike || rider_kinds[slot] != SLOT_REMOTE)
            continue;
        int whole = file_read(demo_play_file, record, size) == size;
        if (whole)
            bike_state_unpack(bike, record, demo_play_version, 1);
        engine_sound_set_volume(&engine_sounds[slot], whole ? 1.0f : 0.0f);
        left--;
    }
    skip_bytes(demo_play_file, (int64_t)left * size);
}

// The frame of tick t lies at a fixed offset. Two frames are read, the one before the target and
// the target's own, so the bikes stand at the target tick with the velocities of that tick.
void demo_seek(int seconds)
{
    if (!demo_play_file || demo_record_file)
        return;
    for (int i = 0; i < MAX_RIDERS; i++)
        if (rider_bikes[i] && rider_kinds[i] != SLOT_REMOTE)
            return;
    if (accurate_skip && seconds > 0) {
        int target = current_tick + (int)(seconds / PHYSICS_TICK);
        int roost = roost_frequency;
        roost_frequency = 0;
        while (current_tick < target) {
            int before = current_tick;
            race_tick();
            if (current_tick == before)
                break;
        }
        roost_frequency = roost;
        return;
    }
    int64_t target = (int64_t)(current_tick + seconds / PHYSICS_TICK);
    if (target < 1)
        target = 1;
    int64_t offset = demo_frame_offset + (target - 1) * demo_play_riders *
                                             (int64_t)bike_state_size(demo_play_version);
    if (offset > INT32_MAX || !file_seek(demo_play_file, (int32_t)offset))
        return;
    if (target < current_tick) {
        for (Bike *bike : rider_bikes)
            if (bike)
                rewind_timing(bike, (int)target);
        standings_update();
    }
    current_tick = (int)target;
    demo_read_frame();
    demo_read_frame();
}
