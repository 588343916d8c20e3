// Timing and laps: gate crossings seen by the front wheel, gate times, laps and the finish.
//
// Each tick a bike looks at five gates around the one it is due at: the next three ahead and
// two behind. Ahead it may skip gates it cut past (they keep -1 and the standings charge them
// later); behind it only takes a gate it missed, so a rider who cut can turn back and ride it
// properly. A lap line is never skipped: gates beyond an uncrossed lap line are not looked at,
// so a lap only counts by riding through its line.
#include "race/timing.h"

#include "bike/bike.h"
#include "race/autopilot_drive.h"
#include "race/lines.h"
#include "race/race_start.h"
#include "race/standings.h"
#include "world/timing_gates.h"

#include <math.h>

enum {
    SAMPLE_TICKS = 32, // line samples are this far apart
};

static const int SCAN_OFFSETS[] = {-3, -2, 0, 1, 2};
static const double STALL_AFTER_DROP = 2.0; // s
static const double STALL_SPEED = 5.0;      // ft/s

int timing_lap_line(int m)
{
    long long k = (long long)first_lap_gates - 1 + (long long)m * normal_lap_gates;
    return k > 0x7fffffff ? 0x7fffffff : (int)k;
}

int timing_is_lap_line(int k)
{
    if (!timing_has_gates())
        return 0;
    int d = k + 1 - first_lap_gates;
    return d >= 0 && d % normal_lap_gates == 0;
}

// The index whose crossing ends the race: the lap line of race_finish_lap, 0 without laps.
static int timing_finish_gate(void)
{
    return race_finish_lap > 0 ? timing_lap_line(race_finish_lap - 1) : 0;
}

int timing_gate_tick(const Bike *bike, int k)
{
    if (k < 0 || k >= bike->gate_ticks.count)
        return -1;
    return ((const int32_t *)bike->gate_ticks.items)[k];
}

// A gate time an index may hold: indexes come from servers too, so they stay within the laps
// any race can run.
static int index_storable(int k)
{
    if (k < 0 || !timing_has_gates())
        return 0;
    return (long long)k < (long long)first_lap_gates + (long long)TIMING_LAPS_MAX * normal_lap_gates;
}

int timing_set_gate_tick(Bike *bike, int k, int tick)
{
    if (!index_storable(k))
        return 0;
    GrowArray *ticks = &bike->gate_ticks;
    while (ticks->count <= k) {
        int32_t missed = -1;
        if (!kova_grow_array_append(ticks, &missed))
            return 0;
    }
    ((int32_t *)ticks->items)[k] = tick;
    return 1;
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

int timing_gates_passed(const Bike *bike)
{
    return bike->gates_passed;
}

int timing_laps_of(int gates_passed)
{
    if (!timing_has_gates() || gates_passed < first_lap_gates)
        return 0;
    return (gates_passed - first_lap_gates) / normal_lap_gates + 1;
}

int timing_laps_completed(const Bike *bike)
{
    return timing_laps_of(bike->gates_passed);
}

int timing_gates_into_lap(const Bike *bike)
{
    if (!timing_has_gates())
        return 0;
    int g = bike->gates_passed;
    if (g < first_lap_gates)
        return g;
    return (g - first_lap_gates) % normal_lap_gates + 1;
}

float timing_lap_time(const Bike *bike, int lap)
{
    if (!timing_has_gates())
        return 0;
    int done = timing_laps_completed(bike);
    if (lap == -1)
        lap = done;
    if (lap <= 0 || lap > done)
        return 0;
    int start = lap == 1 ? race_start_tick : timing_gate_tick(bike, timing_lap_line(lap - 2));
    int end = timing_gate_tick(bike, timing_lap_line(lap - 1));
    if (start < 0 || end < 0)
        return 0;
    return (float)((end - start) * PHYSICS_TICK);
}

// The leader by the last standings update, and whether it has crossed the finishing gate.
static const StandingsEntry *leader_past_finish(void)
{
    if (standings_count <= 0)
        return nullptr;
    return standings[0].gates_passed > timing_finish_gate() ? &standings[0] : nullptr;
}

int timing_is_finished(Bike *bike)
{
    if (bike->finished)
        return 1;
    const StandingsEntry *leader = leader_past_finish();
    if (!leader || leader->slot < 0 || leader->slot >= MAX_RIDERS || !rider_bikes[leader->slot])
        return 0;
    int leader_tick = timing_gate_tick(rider_bikes[leader->slot], timing_finish_gate());
    int laps = timing_laps_completed(bike);
    int line = laps > 0 ? timing_lap_line(laps - 1) : 0;
    // A bike whose line time has not arrived has not finished, whatever the leader's time.
    int tick = timing_gate_tick(bike, line);
    if (tick < 0 || tick < leader_tick)
        return 0;
    bike->finished = 1;
    return 1;
}

static int wheel_in_gate(const Bike *bike, int k)
{
    int gate = timing_entry(k) % GATE_NO_SPLIT;
    if (gate < 0 || gate >= timing_gate_count)
        return 0;
    const TimingGate *g = &timing_gates[gate];
    const dReal *p = dBodyGetPosition(bike->bodies[BODY_FRONT_WHEEL]);
    float dx = (float)p[0] - g->centre[0], dz = (float)p[2] - g->centre[2];
    return dx * dx + dz * dz <= g->radius * g->radius &&
           dx * g->direction[0] + dz * g->direction[2] >= 0;
}

// The scan for a crossing this tick: the accepted index and its offset, or -1.
static int find_crossing(const Bike *bike, int *offset)
{
    int missing = 0;
    for (int i : SCAN_OFFSETS) {
        int o = bike->gates_passed + i;
        if (o < 0)
            continue;
        int no_tick = timing_gate_tick(bike, o) < 0;
        if (no_tick)
            missing = 1;
        if (wheel_in_gate(bike, o)) {
            if (i >= 0 || missing) {
                *offset = i;
                return o;
            }
        } else if (timing_is_lap_line(o) && no_tick) {
            return -1;
        }
    }
    return -1;
}

static float frame_speed(const Bike *bike)
{
    const dReal *v = dBodyGetLinearVel(bike->bodies[BODY_FRAME]);
    return (float)sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

void timing_step_bike(Bike *bike)
{
    if (!timing_has_gates() || bike->finished)
        return;
    if (current_tick % SAMPLE_TICKS == 0 && bike->personality == 0)
        lines_take_sample(bike);
    if (bike->mishap == 0 &&
        current_tick * PHYSICS_TICK > race_start_tick * PHYSICS_TICK + STALL_AFTER_DROP &&
        frame_speed(bike) < STALL_SPEED)
        bike->mishap = 1;
    if (bike->mishap == 1) {
        bike->mishap = 2;
        if (bike->personality != 0)
            lines_charge_mishap(bike);
    }

    int offset = 0;
    int o = find_crossing(bike, &offset);
    if (o < 0)
        return;

    if (bike->mishap != 0)
        bike->recording_canceled |= 1 << (timing_segment_index(bike->gates_passed) & 1);
    bike->gates_passed = o;
    timing_set_gate_tick(bike, o, current_tick); // a failed growth still counts the crossing
    if (timing_entry_splits(timing_entry(o))) {
        if (bike->personality != 0) {
            lines_score(bike, o);
            lines_empty_recordings(bike);
        } else if (offset == 0) {
            lines_submit(bike, o);
        } else {
            lines_empty_recordings(bike);
        }
    }
    bike->gates_passed = o + 1;

    if (timing_is_lap_line(o) && !bike->finished) {
        int laps = timing_laps_completed(bike);
        int leader_short = standings_count <= 0 || standings[0].gates_passed <= timing_finish_gate();
        if (!(leader_short && laps < race_finish_lap)) {
            bike->finished = 1;
            if (bike->personality != 0)
                autopilot_finish(bike);
        }
    }
    standings_update();
    bike->mishap = 0;
}
