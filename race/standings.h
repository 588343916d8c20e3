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
