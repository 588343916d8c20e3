// Points series: the ".series" files of the game data, their "_standings" files in the home
// folder, and the places each event of a series pays.
//
// A ".series" file is text read item by item: the name, the robot count and skill name, the
// robots' numbers, the event count, then per event its name, track folder, minutes and laps, 40
// moto scores and 40 round points. A text item is quoted ("Spring Cup") or one word. The standings
// file holds one line per completed event: every rider's 1-based place ("N + 1" = not
// classified), each followed by a blank.
//
// Places are the only thing kept; totals and the overall positions of each round are worked out
// again from them whenever they change.
#include "race/series.h"

#include "bike/bike_controls.h"
#include "platform/kova.h"
#include "race/race_start.h"
#include "race/standings.h"
#include "race/timing.h"
#include "services/files/file_layer.h"
#include "services/files/file_save.h"
#include "services/util/memory.h"
#include "services/util/message.h"
#include "world/track_loader.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

Series *series_list; // loaded at start-up, kept for the run
int series_count;
int series_selected;
int series_active = -1;
int series_active_event = -1;
int series_page;

static const char *const SKILL_NAMES[] = {"Novice", "Amateur", "Expert"};
static const char SERIES_SUFFIX[] = ".series";

enum { STANDINGS_LINE_SIZE = 1024 };

// A quoted text or, failing that, one word; 1 / 0.
static int read_text_item(Stream *in, char out[SERIES_TEXT_MAX + 1])
{
    int c;
    while ((c = file_peekc(in)) == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' ||
           c == '\v')
        file_getc(in);
    if (c != '"')
        return file_scanf(in, "%1023s", out) == 1;
    file_getc(in);
    int n = 0;
    while ((c = file_getc(in)) != '"') {
        if (c < 0 || n >= SERIES_TEXT_MAX)
            return 0;
        out[n++] = (char)c;
    }
    out[n] = '\0';
    return 1;
}

static int read_ints(Stream *in, int *values, int count)
{
    for (int i = 0; i < count; i++)
        if (file_scanf(in, "%d", &values[i]) != 1)
            return 0;
    return 1;
}

static int find_track(const char *folder)
{
    for (int i = 0; i < track_count; i++)
        if (track_ids && track_ids[i] && strcmp(track_ids[i], folder) == 0)
            return i;
    return -1;
}

static int read_event(Stream *in, SeriesEvent *e)
{
    char text[SERIES_TEXT_MAX + 1];
    if (!read_text_item(in, text))
        return 0;
    e->name = mem_intern_string(text);
    if (!read_text_item(in, text) || (e->track = find_track(text)) < 0)
        return 0;
    if (file_scanf(in, "%d %d", &e->minutes, &e->laps) != 2)
        return 0;
    return read_ints(in, e->moto_scores, MAX_RIDERS) && read_ints(in, e->round_points, MAX_RIDERS);
}

// The series up to its events; the counts are checked before anything is allocated for them.
static int read_header(Stream *in, Series *s)
{
    char text[SERIES_TEXT_MAX + 1];
    if (!read_text_item(in, text))
        return 0;
    s->name = mem_intern_string(text);
    if (file_scanf(in, "%d %1023s", &s->robot_count, text) != 2)
        return 0;
    s->skill = 2;
    for (int i = 0; i < 3; i++)
        if (strcmp(text, SKILL_NAMES[i]) == 0)
            s->skill = i;
    // A negative count would put the player at a negative rider index.
    if (s->robot_count < 0 || s->robot_count + 1 > MAX_RIDERS)
        return 0;
    if (!read_ints(in, s->robot_numbers, s->robot_count))
        return 0;
    return file_scanf(in, "%d", &s->event_count) == 1 && s->event_count >= 0 &&
           s->event_count <= SERIES_EVENTS_MAX;
}

void series_read_standings(Stream *in, Series *s)
{
    s->completed = 0;
    int n = s->robot_count;
    char line[STANDINGS_LINE_SIZE];
    while (s->completed < s->event_count && file_gets(in, line, sizeof line)) {
        SeriesEvent *e = &s->events[s->completed];
        const char *p = line;
        int r = 0;
        for (; r <= n; r++) {
            char *end;
            long v = strtol(p, &end, 10);
            if (end == p)
                break;
            p = end;
            // A place outside 1..N + 1 would index the scores out of range: not classified.
            e->finish_positions[r] = v >= 1 && v <= n + 1 ? (int)v - 1 : n;
        }
        if (r <= n)
            break;
        s->completed++;
    }
}

void series_free(Series *series)
{
    free(series->events);
    free((void *)series->standings_path);
    series->events = nullptr;
    series->standings_path = nullptr;
    series->event_count = series->completed = 0;
}

int series_read(Stream *in, Series *series)
{
    *series = Series{};
    int ok = read_header(in, series);
    if (ok) {
        size_t bytes = (size_t)series->event_count * sizeof(SeriesEvent);
        series->events = (SeriesEvent *)mem_alloc(bytes);
        memset(series->events, 0, bytes);
        for (int e = 0; e < series->event_count && ok; e++)
            ok = read_event(in, &series->events[e]);
    }
    if (!ok)
        series_free(series);
    return ok;
}

int series_load(const char *file_name, Series *series)
{
    *series = Series{};
    size_t length = strlen(file_name);
    char *path = (char *)mem_alloc(length + 2);
    snprintf(path, length + 2, "@%s", file_name);
    Stream *in = file_open(path, "r");
    free(path);
    if (!in)
        return 0;
    int ok = series_read(in, series);
    file_close(in);
    if (!ok)
        return 0;
    if (debug_level) {
        kova_log("series %s (%s)\n", file_name, series->name);
        for (int e = 0; e < series->event_count; e++)
            kova_log("  event %s (%s)\n", track_ids[series->events[e].track],
                     series->events[e].name);
    }
    static const char suffix[] = "_standings";
    char *standings_path = (char *)mem_alloc(length + sizeof suffix + 1);
    snprintf(standings_path, length + sizeof suffix + 1, "@%s%s", file_name, suffix);
    series->standings_path = standings_path;
    if (Stream *places = file_open(standings_path, "r")) {
        series_read_standings(places, series);
        file_close(places);
    }
    series_compute_rounds(series);
    return 1;
}

static int ends_with(const char *text, const char *suffix)
{
    size_t n = strlen(text), m = strlen(suffix);
    return n >= m && strcmp(text + n - m, suffix) == 0;
}

void series_load_all(void)
{
    const char *const *names = file_list();
    int wanted = 0;
    for (int i = 0; names && names[i]; i++)
        wanted += ends_with(names[i], SERIES_SUFFIX);
    series_list = (Series *)mem_alloc((size_t)(wanted > 0 ? wanted : 1) * sizeof(Series));
    series_count = 0;
    for (int i = 0; names && names[i]; i++)
        if (ends_with(names[i], SERIES_SUFFIX) && series_load(names[i], &series_list[series_count]))
            series_count++;
    series_selected = 0;
    series_active = series_active_event = -1;
    series_page = 0;
}

// Rider order at a round's end: the higher total first, then the better place in that event,
// then the lower rider index.
static int round_before(const int *totals, const SeriesEvent *e, int a, int b)
{
    if (totals[a] != totals[b])
        return totals[a] > totals[b];
    if (e->finish_positions[a] != e->finish_positions[b])
        return e->finish_positions[a] < e->finish_positions[b];
    return a < b;
}

void series_compute_rounds(Series *series)
{
    int riders = series->robot_count + 1;
    int totals[MAX_RIDERS] = {};
    for (int m = 0; m < series->completed; m++) {
        SeriesEvent *e = &series->events[m];
        for (int r = 0; r < riders; r++) {
            int place = e->finish_positions[r];
            if (place < 0 || place >= riders)
                place = riders - 1;
            totals[r] += e->moto_scores[place];
        }
        if (e->round_points[0] == 0)
            continue;
        for (int r = 0; r < riders; r++) {
            int rank = 0;
            for (int o = 0; o < riders; o++)
                rank += o != r && round_before(totals, e, o, r);
            e->round_positions[r] = rank;
        }
    }
}

int series_write_standings(const Series *series)
{
    Stream *out = file_save_open(series->standings_path, "wb");
    if (!out)
        return 0;
    int ok = 1;
    for (int m = 0; m < series->completed && ok; m++) {
        for (int r = 0; r <= series->robot_count && ok; r++)
            ok = file_printf(out, "%d ", series->events[m].finish_positions[r] + 1) >= 0;
        ok = ok && file_puts(out, "\n") >= 0;
    }
    return file_save_close(out, ok);
}

// The places of one event from the standings in order. Without final results the player only
// counts once finished without a cutting penalty.
static void take_places(const Series *s, SeriesEvent *e)
{
    int n = s->robot_count;
    for (int r = 0; r <= n; r++)
        e->finish_positions[r] = n;
    const StandingsEntry *order = results_final ? final_standings : standings;
    int count = results_final ? final_standings_count : standings_count;
    int p = 0;
    for (int i = 0; i < count; i++) {
        int slot = order[i].slot;
        Bike *bike = slot >= 0 && slot < MAX_RIDERS ? rider_bikes[slot] : nullptr;
        if (!bike)
            continue;
        if (rider_kinds[slot] == SLOT_PLAYER) {
            if (results_final ||
                (timing_is_finished(bike) && standings_cut_penalty(&order[i]) == 0))
                e->finish_positions[n] = p++;
            continue;
        }
        // Only robots are matched by number, so a player who rides a robot's number keeps
        // its own place.
        if (rider_kinds[slot] != SLOT_AUTOPILOT)
            continue;
        char number[16];
        for (int r = 0; r < n; r++) {
            snprintf(number, sizeof number, "%d", s->robot_numbers[r]);
            if (strcmp(number, bike_number(bike)) == 0) {
                e->finish_positions[r] = p++;
                break;
            }
        }
    }
}

void series_record_result(void)
{
    if (series_active < 0 || series_active >= series_count || !series_list) {
        series_active = series_active_event = -1;
        return;
    }
    Series *s = &series_list[series_active];
    if (s->completed == series_active_event && s->completed < s->event_count) {
        take_places(s, &s->events[s->completed]);
        s->completed++;
        series_compute_rounds(s);
        series_write_standings(s);
    }
    series_active = series_active_event = -1;
}
