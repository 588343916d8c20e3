// Timing gates and starting gates of the loaded track, and the lap's gate sequences, with the
// "timing_gates" file that holds them.
#pragma once

#include <stdint.h>

enum {
    TIMING_GATES_MAX = 256,   // checkpoints a file may hold
    LAP_GATES_MAX = 256,      // entries of each lap's sequence
    MAX_STARTING_GATES = 40,
    GATE_NO_SPLIT = 100000,   // added to an entry whose gate does not split the auto pilot's lines
};

// One checkpoint. A wheel is through it within radius of the centre (height ignored) and on or
// past its line along direction.
struct TimingGate {
    float centre[3];    // ft
    float direction[3]; // of travel, as the file holds it (not normalised)
    float radius;       // ft
    int32_t caution;    // set by the scene on the next gate of a fallen rider; 0 after loading
};

// From gates_load to the track unload; null and 0 when the track has no timing gates.
extern TimingGate *timing_gates;
extern int timing_gate_count;
// first_lap_gates entries, then normal_lap_gates entries; each a checkpoint index, + GATE_NO_SPLIT
// for a gate that does not split lines. The split counts are the entries without it.
extern int32_t *gate_sequence;
extern int first_lap_gates;
extern int normal_lap_gates;
extern int first_lap_splits;
extern int normal_lap_splits;

// Static; starting_gate_count says how many are valid. Indexes from races, servers and demos go
// through starting_gate_valid first.
extern int starting_gate_count;
extern float starting_gates_pos[MAX_STARTING_GATES][3]; // x, height above the ground, z
extern float starting_gates_yaw[MAX_STARTING_GATES];    // radians, in [-pi, pi]
extern float starting_gates_raise[MAX_STARTING_GATES];  // 1 while the gate stands
extern int starting_gates_statue[MAX_STARTING_GATES];   // index in statues

// Reads the file (a game-file name or path) and places the starting gates' statues. A missing or
// incomplete file leaves the track without timing gates; starting gates read before the problem
// stay. Also makes the auto pilot's line table for the track's segments.
void gates_load(const char *path);
// Writes "@" + track_dir + "/timing_gates"; 0 when it cannot (posted or logged). A starting
// gate whose statue was moved or turned is written where its statue now stands.
int gates_save(void);
// Writes the gates of the loaded track to path (a game-file name or path), as gates_save does.
int gates_write(const char *path);
// Frees the gates, the sequence and the line table and sets every count to 0.
void gates_free(void);

// 1 when index names one of the starting gates read.
int starting_gate_valid(int index);

// Expanded gate indexes k: the first lap's entries, then the normal lap's repeating. 1 when the
// track has gates and both sequences.
int timing_has_gates(void);
// 1 for a sequence entry that splits the auto pilot's lines.
int timing_entry_splits(int entry);
// The track's entry of gate index k (a checkpoint, + GATE_NO_SPLIT when it does not split);
// -1 for k < 0 or without gates.
int timing_entry(int k);
// The auto pilot's segment that expanded gate index k lies in; 0 for k <= 0 or without gates.
int timing_segment_index(int k);
