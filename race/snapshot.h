// Snapshot history: the last 128 received states of every rider slot.
#pragma once

#include <stdint.h>

// The 39-byte state of a slot at a tick.
void snapshot_at_tick(int slot, uint8_t *out, int tick);
