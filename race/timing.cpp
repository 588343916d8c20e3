// Timing and laps. Not built yet beyond the segment count of a gate index: no gate crossing is
// seen, so no bike passes a gate, and the finish is the bike's own flag (the leader's finish is
// not followed yet).
#include "race/timing.h"

#include "bike/bike.h"
#include "world/timing_gates.h"

void timing_step_bike(Bike *bike)
{
    (void)bike;
}

static bool splits(int entry)
{
    return gate_sequence[entry] < GATE_NO_SPLIT;
}

int timing_segment_index(int k)
{
    if (k <= 0 || !gate_sequence)
        return 0;
    int count = 0;
    if (k < first_lap_gates) {
        for (int i = 0; i < k; i++)
            count += splits(i);
        return count;
    }
    if (normal_lap_gates <= 0)
        return first_lap_splits;
    int into_lap = (k - first_lap_gates) % normal_lap_gates;
    count = first_lap_splits + (k - first_lap_gates) / normal_lap_gates * normal_lap_splits;
    for (int i = 0; i < into_lap; i++)
        count += splits(first_lap_gates + i);
    return count;
}

int timing_is_finished(Bike *bike)
{
    return bike->finished != 0;
}

void timing_truncate(Bike *bike, int k)
{
    if (k < bike->gates_passed)
        bike->finished = 0;
    if (bike->gate_ticks.count > k)
        bike->gate_ticks.count = k < 0 ? 0 : k;
    bike->gates_passed = k;
    bike->mishap = 0;
}
