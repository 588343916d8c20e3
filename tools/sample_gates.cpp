// The timing gates and starting gates of "rabbithill", laid on its course.
//
// The course (sample_track.cpp) leaves (190, 130) along +x: the start straight with the gate pad
// at 80 to 150 ft, then three hairpins of radius 120 joined by straights along -x, +x and -x
// (z = 370, 610, 850), a quarter turn onto the straight down x = 90 and a last quarter turn back
// onto the start straight. A checkpoint stands on every straight and at the middle of every turn,
// each reaching well past the course's edges; the finish line is on the start straight before
// the pad, so the first lap from the gate and every later lap end on it. The gates on the
// straights split the auto pilot's lines, so that a learnt line always holds a whole corner; the
// gates in the turns only time. The starting gates stand in one row across the pad, facing +x.
#include "tools/sample_gates.h"

#include "platform/kova.h"
#include "services/util/memory.h"
#include "tools/sample_track.h"
#include "world/terrain.h"
#include "world/timing_gates.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {
struct Checkpoint {
    float x, z;   // ft
    float dx, dz; // direction of travel
    float radius;
};
} // namespace

const float diagonal = 0.707107f;

const Checkpoint checkpoints[] = {
    {195, 130, 1, 0, 30},                              // finish line, before the pad widens
    {540, 130, 1, 0, 35},                              // start straight past the pad
    {920, 250, 0, 1, 35},                              // first hairpin
    {625, 370, -1, 0, 30},                             // between the tabletop and the double
    {210, 490, 0, 1, 35},                              // second hairpin
    {700, 610, 1, 0, 30},                              // past the whoops
    {900, 730, 0, 1, 35},                              // third hairpin
    {530, 850, -1, 0, 30},                             // between the big double and the step-up
    {136.863f, 803.137f, -diagonal, -diagonal, 35},    // quarter turn
    {90, 450, 0, -1, 30},                              // between the rollers and the tabletop
    {119.289f, 159.289f, diagonal, -diagonal, 35},     // onto the start straight
};
constexpr int CHECKPOINTS = sizeof checkpoints / sizeof checkpoints[0];

const int32_t lap[] = {
    1, GATE_NO_SPLIT + 2, 3, GATE_NO_SPLIT + 4, 5, GATE_NO_SPLIT + 6,
    7, GATE_NO_SPLIT + 8, 9, GATE_NO_SPLIT + 10, 0,
};
constexpr int LAP_ENTRIES = sizeof lap / sizeof lap[0];
constexpr int LAP_SPLITS = 6;

// Slot 0 on the inside of the first corner (+z); the row is centred on the straight.
const float gate_x = 300, gate_row_z = 130, gate_spacing = 2.9f;
const float gate_yaw = -1.570796f; // facing +x

static char *track_folder(const char *folder)
{
    size_t size = strlen(folder) + sizeof SAMPLE_TRACK + 1;
    char *path = (char *)mem_alloc(size);
    snprintf(path, size, "%s/%s", folder, SAMPLE_TRACK);
    return path;
}

void sample_gates_fill(const Terrain *t)
{
    gates_free();
    timing_gates = (TimingGate *)mem_alloc(CHECKPOINTS * sizeof(TimingGate));
    for (int i = 0; i < CHECKPOINTS; i++) {
        const Checkpoint &c = checkpoints[i];
        timing_gates[i] = TimingGate{{c.x, terrain_height(t, c.x, c.z), c.z},
                                     {c.dx, 0, c.dz}, c.radius, 0};
    }
    timing_gate_count = CHECKPOINTS;
    gate_sequence = (int32_t *)mem_alloc(2 * sizeof lap);
    memcpy(gate_sequence, lap, sizeof lap);
    memcpy(gate_sequence + LAP_ENTRIES, lap, sizeof lap);
    first_lap_gates = normal_lap_gates = LAP_ENTRIES;
    first_lap_splits = normal_lap_splits = LAP_SPLITS;

    starting_gate_count = MAX_STARTING_GATES;
    for (int i = 0; i < MAX_STARTING_GATES; i++) {
        float offset = ((MAX_STARTING_GATES - 1) / 2.0f - (float)i) * gate_spacing;
        starting_gates_pos[i][0] = gate_x;
        starting_gates_pos[i][1] = 0;
        starting_gates_pos[i][2] = gate_row_z + offset;
        starting_gates_yaw[i] = gate_yaw;
    }
}

int sample_write_gates(const char *folder)
{
    char *track = track_folder(folder);
    Terrain *t = (Terrain *)calloc(1, sizeof(Terrain));
    int ok = t && terrain_load(t, track);
    if (ok) {
        sample_gates_fill(t);
        size_t size = strlen(track) + sizeof "/timing_gates";
        char *path = (char *)mem_alloc(size);
        snprintf(path, size, "%s/timing_gates", track);
        ok = gates_write(path);
        free(path);
        gates_free();
        terrain_free(t);
    }
    if (!ok)
        kova_log("Can't write the timing gates of '%.900s'\n", track);
    free(t);
    free(track);
    return ok;
}
