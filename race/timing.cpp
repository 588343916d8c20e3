// Timing and laps. Not built yet beyond the segment count of a gate index: no gate crossing is
// seen, so no bike passes a gate, and the finish is the bike's own flag (the leader's finish is
// not followed yet).
#include "race/timing.h"

#include "bike/bike.h"
#include "race/race_start.h"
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

int timing_gate_tick(Bike *bike, int k)
{
    if (k < 0 || k >= bike->gate_ticks.count)
        return -1;
    return ((const int32_t *)bike->gate_ticks.items)[k];
}

int timing_laps_completed(Bike *bike)
{
    if (timing_gate_count <= 0 || bike->gates_passed < first_lap_gates || normal_lap_gates <= 0)
        return 0;
    return (bike->gates_passed - first_lap_gates) / normal_lap_gates + 1;
}

// Expanded index of the lap line that completes lap m + 1.
static int lap_line(int m)
{
    return first_lap_gates - 1 + m * normal_lap_gates;
}

float timing_lap_time(Bike *bike, int lap)
{
    int done = timing_laps_completed(bike);
    if (lap == -1)
        lap = done;
    if (timing_gate_count <= 0 || lap <= 0 || lap > done)
        return 0.0f;
    int start = lap == 1 ? race_start_tick : timing_gate_tick(bike, lap_line(lap - 2));
    int end = timing_gate_tick(bike, lap_line(lap - 1));
    if (start < 0 || end < 0)
        return 0.0f;
    return (float)((end - start) * PHYSICS_TICK);
}
