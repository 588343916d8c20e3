// The snapshot history: the last 128 packed states of every rider slot, each with its tick, and
// the state of a slot at any tick between them.
#pragma once

#include "bike/bike_state.h"
#include "services/util/sim_constants.h"

#include <stdint.h>

enum { SNAPSHOTS = 128 };

// A ring per slot; ticks grow toward the newest record, and the one after the newest is the
// oldest. A tick of -1 is an empty record. Cleared when a network race is announced.
extern uint8_t snapshot_history[MAX_RIDERS][SNAPSHOTS][BIKE_STATE_SIZE];
extern int snapshot_ticks[MAX_RIDERS][SNAPSHOTS];
extern int snapshot_newest[MAX_RIDERS];

void snapshot_clear(void);
// A record of the same tick as the slot's newest is dropped; others go after the newest.
void snapshot_store(int slot, int tick, const uint8_t record[BIKE_STATE_SIZE]);

// The slot's state at tick, interpolated between the stored records around it. Without any
// record older than tick it is the live bike's packed state (zeros without a bike).
void snapshot_at_tick(int slot, uint8_t out[BIKE_STATE_SIZE], int tick);
// Field by field in the packed form: t = 0 gives a, 1 gives b.
void snapshot_lerp(uint8_t out[BIKE_STATE_SIZE], const uint8_t a[BIKE_STATE_SIZE],
                   const uint8_t b[BIKE_STATE_SIZE], float t);
