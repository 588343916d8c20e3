// Timing gates: the "timing_gates" file, the two lap sequences and the starting gates.
//
// The file is four sections in a fixed order, each a word and its entries:
//   startinggate:  up to 40 of "[x y z] yaw" (y is the height above the ground)
//   checkpoints:   up to 256 of "radius [cx cy cz] [dx dy dz]"
//   firstlap:      up to 256 integers
//   normallap:     up to 256 integers
// An entry of a lap is a checkpoint index, plus GATE_NO_SPLIT when the gate does not split the
// auto pilot's lines. Each section's entries are read while they scan, so a bad entry, or one
// past the limit, ends that section and is taken as the next section's word; the sections after
// it are then lost. The timing gates stay only when every part is there; the starting gates
// stand as soon as they are read, because the race can start from them without any timing.
#include "world/timing_gates.h"

#include "platform/kova.h"
#include "services/files/file_layer.h"
#include "services/files/file_save.h"
#include "services/util/memory.h"
#include "services/util/message.h"
#include "world/line_table.h"
#include "world/statues.h"
#include "world/track_loader.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

// Everything here lives from gates_load to the track unload (gates_free).
TimingGate *timing_gates;
int timing_gate_count;
int32_t *gate_sequence;
int first_lap_gates;
int normal_lap_gates;
int first_lap_splits;
int normal_lap_splits;

int starting_gate_count;
float starting_gates_pos[MAX_STARTING_GATES][3];
float starting_gates_yaw[MAX_STARTING_GATES];
float starting_gates_raise[MAX_STARTING_GATES];
int starting_gates_statue[MAX_STARTING_GATES];

enum { WORD_SIZE = 81 }; // " %80s " and its NUL

// The gate statue stands this far ahead of the bike's slot.
static const float gate_statue_ahead = 3.0f;

static void read_word(Stream *in, char word[WORD_SIZE])
{
    word[0] = '\0';
    if (file_scanf(in, " %80s ", word) != 1)
        word[0] = '\0';
}

// yaw brought into [-pi, pi] the way the file's yaws are.
static float gates_wrap_yaw(float yaw)
{
    if (yaw >= -M_PI && yaw <= M_PI)
        return yaw;
    double turns = ((double)yaw + M_PI) / (2 * M_PI);
    return (float)((turns - floor(turns)) * 2 * M_PI - M_PI);
}

int starting_gate_valid(int index)
{
    return index >= 0 && index < starting_gate_count && index < MAX_STARTING_GATES;
}

static void read_starting_gates(Stream *in)
{
    int n = 0;
    float x, y, z, yaw;
    while (n < MAX_STARTING_GATES && file_scanf(in, " [ %f %f %f ] %f ", &x, &y, &z, &yaw) == 4) {
        yaw = gates_wrap_yaw(yaw);
        starting_gates_pos[n][0] = x;
        starting_gates_pos[n][1] = y;
        starting_gates_pos[n][2] = z;
        starting_gates_yaw[n] = yaw;
        starting_gates_raise[n] = 1;
        starting_gates_statue[n] =
            statue_add(x - gate_statue_ahead * sinf(yaw), y, z - gate_statue_ahead * cosf(yaw), yaw,
                       "@startgate.km", "@startgate.ppm", "@startgate.shp");
        n++;
    }
    starting_gate_count = n;
}

// Appends the lap's integers to sequence; 0 when the list could not grow.
static int read_lap(Stream *in, GrowArray *sequence, int *entries, int *splits)
{
    int32_t v;
    while (*entries < LAP_GATES_MAX && file_scanf(in, "%d", &v) == 1) {
        if (!kova_grow_array_append(sequence, &v))
            return 0;
        (*entries)++;
        if (v < GATE_NO_SPLIT)
            (*splits)++;
    }
    return 1;
}

// An entry keeps its flag and names an existing checkpoint.
static int32_t clamp_entry(int32_t v, int checkpoints)
{
    if (v < 0)
        return 0;
    int32_t flag = v >= GATE_NO_SPLIT ? GATE_NO_SPLIT : 0;
    int32_t index = v % GATE_NO_SPLIT;
    if (index > checkpoints - 1)
        index = checkpoints > 0 ? checkpoints - 1 : 0;
    return flag + index;
}

void gates_load(const char *path)
{
    gates_free();
    Stream *in = file_open(path, "r");
    if (!in)
        return;

    GrowArray gates, sequence;
    mem_grow_array_create(&gates, (int32_t)sizeof(TimingGate));
    mem_grow_array_create(&sequence, (int32_t)sizeof(int32_t));
    int grown = 1;
    int first = 0, normal = 0, first_splits = 0, normal_splits = 0;
    char word[WORD_SIZE];

    read_word(in, word);
    if (strcmp(word, "startinggate:") == 0) {
        read_starting_gates(in);
        read_word(in, word);
    }
    if (strcmp(word, "checkpoints:") == 0) {
        TimingGate g = {};
        while (gates.count < TIMING_GATES_MAX &&
               file_scanf(in, "%f [ %f %f %f ] [ %f %f %f ] ", &g.radius, &g.centre[0],
                          &g.centre[1], &g.centre[2], &g.direction[0], &g.direction[1],
                          &g.direction[2]) == 7) {
            if (!kova_grow_array_append(&gates, &g)) {
                grown = 0;
                break;
            }
        }
        read_word(in, word);
    }
    if (grown && strcmp(word, "firstlap:") == 0) {
        grown = read_lap(in, &sequence, &first, &first_splits);
        read_word(in, word);
    }
    if (grown && strcmp(word, "normallap:") == 0)
        grown = read_lap(in, &sequence, &normal, &normal_splits);
    file_close(in);

    int32_t *entries = (int32_t *)sequence.items;
    for (int i = 0; i < sequence.count; i++)
        entries[i] = clamp_entry(entries[i], gates.count);

    if (!grown || gates.count < 1 || first < 1 || normal < 1 || first_splits < 1 ||
        normal_splits < 1) {
        free(gates.items);
        free(sequence.items);
        return;
    }
    lines_table_create(first_splits + normal_splits);
    timing_gates = (TimingGate *)gates.items;
    timing_gate_count = gates.count;
    gate_sequence = entries;
    first_lap_gates = first;
    normal_lap_gates = normal;
    first_lap_splits = first_splits;
    normal_lap_splits = normal_splits;
    if (debug_level >= 1)
        kova_log("Found %d timing gates, first lap has %d gates, normal lap has %d\n",
                 timing_gate_count, first_lap_gates, normal_lap_gates);
}

void gates_free(void)
{
    free(timing_gates);
    free(gate_sequence);
    timing_gates = nullptr;
    gate_sequence = nullptr;
    lines_table_free();
    timing_gate_count = 0;
    first_lap_gates = normal_lap_gates = 0;
    first_lap_splits = normal_lap_splits = 0;
    // Their statues go with the track.
    starting_gate_count = 0;
}

static int write_lap(Stream *out, const char *title, const int32_t *entries, int count)
{
    if (count < 1)
        return 1;
    int ok = file_puts(out, title) >= 0;
    for (int i = 0; i < count && ok; i++)
        ok = file_printf(out, "%d ", entries[i]) > 0;
    return ok && file_puts(out, "\n") >= 0;
}

// A gate whose statue the editor moved or turned takes its place from the statue, so the move
// is saved; an untouched statue stands exactly where its gate puts it and changes nothing.
static void gates_follow_statues(void)
{
    const Statue *all = (const Statue *)statues.items;
    for (int i = 0; starting_gate_valid(i); i++) {
        int index = starting_gates_statue[i];
        if (!all || index < 0 || index >= statues.count || index >= first_track_statue)
            continue;
        const Statue *s = &all[index];
        const float *p = starting_gates_pos[i];
        float yaw = starting_gates_yaw[i];
        if (s->x == p[0] - gate_statue_ahead * sinf(yaw) &&
            s->z == p[2] - gate_statue_ahead * cosf(yaw) && s->yaw == yaw &&
            s->height_above_ground == p[1])
            continue;
        yaw = gates_wrap_yaw(s->yaw);
        starting_gates_yaw[i] = yaw;
        starting_gates_pos[i][0] = s->x + gate_statue_ahead * sinf(yaw);
        starting_gates_pos[i][1] = s->height_above_ground;
        starting_gates_pos[i][2] = s->z + gate_statue_ahead * cosf(yaw);
    }
}

int gates_save(void)
{
    gates_follow_statues();
    if (!track_dir) {
        msg_print("Can't open 'timing_gates'\n");
        return 0;
    }
    char *path = track_path("timing_gates");
    int ok = gates_write(path);
    free(path);
    return ok;
}

int gates_write(const char *path)
{
    Stream *out = file_save_open(path, "w");
    if (!out) {
        msg_print("Can't open 'timing_gates'\n");
        return 0;
    }
    int ok = 1;
    if (starting_gate_count > 0)
        ok = file_puts(out, "startinggate:\n") >= 0;
    for (int i = 0; starting_gate_valid(i) && ok; i++)
        ok = file_printf(out, "[%f %f %f]", (double)starting_gates_pos[i][0],
                         (double)starting_gates_pos[i][1], (double)starting_gates_pos[i][2]) > 0 &&
             file_printf(out, " %f\n", (double)starting_gates_yaw[i]) > 0;
    if (ok && timing_gate_count > 0)
        ok = file_puts(out, "checkpoints:\n") >= 0;
    for (int i = 0; i < timing_gate_count && ok; i++) {
        const TimingGate *g = &timing_gates[i];
        ok = file_printf(out, "%f ", (double)g->radius) > 0 &&
             file_printf(out, "[%f %f %f]", (double)g->centre[0], (double)g->centre[1],
                         (double)g->centre[2]) > 0 &&
             file_puts(out, " ") >= 0 &&
             file_printf(out, "[%f %f %f]", (double)g->direction[0], (double)g->direction[1],
                         (double)g->direction[2]) > 0 &&
             file_puts(out, "\n") >= 0;
    }
    ok = ok && write_lap(out, "firstlap:\n", gate_sequence, first_lap_gates) &&
         write_lap(out, "normallap:\n", gate_sequence + first_lap_gates, normal_lap_gates);
    return file_save_close(out, ok);
}

int timing_has_gates(void)
{
    return timing_gate_count > 0 && gate_sequence && first_lap_gates > 0 && normal_lap_gates > 0;
}

int timing_entry_splits(int entry)
{
    return entry >= 0 && entry < GATE_NO_SPLIT;
}

int timing_entry(int k)
{
    if (k < 0 || !timing_has_gates())
        return -1;
    if (k < first_lap_gates)
        return gate_sequence[k];
    return gate_sequence[first_lap_gates + (k - first_lap_gates) % normal_lap_gates];
}

int timing_segment_index(int k)
{
    if (k <= 0 || !timing_has_gates())
        return 0;
    int count = 0;
    if (k < first_lap_gates) {
        for (int i = 0; i < k; i++)
            count += timing_entry_splits(gate_sequence[i]);
        return count;
    }
    int into_lap = (k - first_lap_gates) % normal_lap_gates;
    count = first_lap_splits + (k - first_lap_gates) / normal_lap_gates * normal_lap_splits;
    for (int i = 0; i < into_lap; i++)
        count += timing_entry_splits(gate_sequence[first_lap_gates + i]);
    return count;
}
