// Timing and laps: each bike's progress along the track's gate sequence, and when it has finished.
//
// A gate index k counts entries of the expanded sequence: the first lap's entries, then the
// normal lap's entries repeating without end. Lap lines sit at first_lap_gates - 1 + m x
// normal_lap_gates; crossing line m completes lap m + 1.
#pragma once

#include "world/timing_gates.h" // the gate sequence's indexes

struct Bike;

enum {
    TIMING_LAPS_MAX = 1000, // laps a bike's gate times may cover; later indexes are refused
};

// Once per tick for every bike timed here, after its bike step: gate crossings and the line
// learning they feed.
void timing_step_bike(Bike *bike);

// Index of the lap line ending lap m + 1 (m >= 0).
int timing_lap_line(int m);
int timing_is_lap_line(int k);

// Tick of the crossing of index k; -1 outside the recorded range or for a missed gate.
int timing_gate_tick(const Bike *bike, int k);
// Stores a tick (from the server) at index k, growing the gate times with -1 entries;
// gates_passed is left alone. An index below 0 or beyond TIMING_LAPS_MAX laps is refused: 0.
int timing_set_gate_tick(Bike *bike, int k, int tick);

// Moves the bike to expanded gate index k: its later gate times go, and moving back un-finishes it.
void timing_truncate(Bike *bike, int k);

int timing_gates_passed(const Bike *bike);
// Laps of the given gates passed; 0 without gates.
int timing_laps_of(int gates_passed);
int timing_laps_completed(const Bike *bike);
int timing_gates_into_lap(const Bike *bike);
// Seconds of lap 1, 2, ... (-1: the last completed); 0 for a lap not completed or with a gate
// time missing at either end.
float timing_lap_time(const Bike *bike, int lap);

// 1 when the bike has finished the race (which may set its finished flag now, for bikes whose
// timing comes from the server).
int timing_is_finished(Bike *bike);
