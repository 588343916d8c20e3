// Standings: the running order of the race, its final order and the results.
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
extern int results_final; // 1 once the final standings exist
// The same riders with the track-cutting penalties applied, in the same order; once per race.
extern StandingsEntry final_standings[MAX_RIDERS];
extern int final_standings_count;

// The running order from the riders' gates; nothing while results_final is 1.
void standings_update(void);
