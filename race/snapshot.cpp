// Snapshot history. Nothing is stored yet, so every lookup gives a zero record.
#include "race/snapshot.h"

#include "bike/bike_state.h"

#include <string.h>

void snapshot_at_tick(int slot, uint8_t *out, int tick)
{
    (void)slot;
    (void)tick;
    memset(out, 0, BIKE_STATE_SIZE);
}
