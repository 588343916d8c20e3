// Standings: the running order of the race, when a timed race ends, the final order with the
// cutting penalties, and "results.txt".
#pragma once

#include "services/util/sim_constants.h"

#include <stdint.h>

struct StandingsEntry {
    int32_t slot;
    int32_t gates_passed;
    int32_t tick; // of the last gate passed, 0 when none
};

extern StandingsEntry standings[MAX_RIDERS]; // entry 0 leads
extern int standings_count;
// The same riders with penalties applied (ticks added, whole laps removed); filled once per race.
extern StandingsEntry final_standings[MAX_RIDERS];
extern int final_standings_count;
extern int results_final; // 1 once the final standings exist; race start and rewinding clear it

// The running order from the riders' gates, the halfway and finish laps of a timed race, and the
// final standings once every rider is done; nothing while results_final is 1.
void standings_update(void);

// For mem_heap_sort over StandingsEntry: more gates first, then the earlier tick, then the
// lower slot.
int standings_compare(const void *a, const void *b);

// Ticks the riders typically take from gate index start to index end without missing a gate
// between them; 7680 (60 s) when no rider shows one.
int standings_typical_span(int start, int end);

// The cutting penalty of a rider in ticks: for every run of missed gates, what it took less than
// the typical time over that stretch plus one second.
int standings_cut_penalty(const StandingsEntry *entry);
