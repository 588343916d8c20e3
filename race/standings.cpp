// Standings, cutting penalties and "results.txt".
//
// The running order is gates passed, then the tick of the last one. A timed race decides its
// halfway and finish laps from the leader when the clock reaches half time and full time; the
// finish lap may still move on by one per update when a rider turns out to have started that lap
// before the time ran out.
//
// Cutting is judged once everyone is done: a rider who missed gates is compared with how long
// the riders typically take over the same stretch; what it saved beyond one second of grace is
// its penalty. A penalty longer than its best lap takes whole laps off first, then the rest is
// added as time.
#include "race/standings.h"

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "race/race_start.h"
#include "race/rider_slots.h"
#include "race/series.h"
#include "race/timing.h"
#include "services/files/file_layer.h"
#include "services/files/file_save.h"
#include "services/util/memory.h"
#include "world/timing_gates.h"
#include "world/track_loader.h"

#include <stdint.h>
#include <time.h>

StandingsEntry standings[MAX_RIDERS]; // live order, rebuilt by every update
int standings_count;
StandingsEntry final_standings[MAX_RIDERS]; // valid while results_final is 1
int final_standings_count;
int results_final; // cleared at race start and by rewinding

enum {
    UNDECIDED_LAP = 1000000,
    SPAN_FALLBACK_TICKS = 7680, // 60 s
    SPAN_GRACE_TICKS = 128,     // 1 s
};

static const double STALE_STATE_SECONDS = 1.0;

int standings_compare(const void *pa, const void *pb)
{
    const StandingsEntry *a = (const StandingsEntry *)pa, *b = (const StandingsEntry *)pb;
    if (a->gates_passed != b->gates_passed)
        return a->gates_passed > b->gates_passed ? -1 : 1;
    if (a->tick != b->tick)
        return a->tick < b->tick ? -1 : 1;
    return a->slot < b->slot ? -1 : (a->slot > b->slot ? 1 : 0);
}

static int fill_entries(StandingsEntry *out)
{
    int n = 0;
    for (int slot = 0; slot < MAX_RIDERS; slot++) {
        const Bike *bike = rider_bikes[slot];
        if (!bike)
            continue;
        StandingsEntry *e = &out[n++];
        e->slot = slot;
        e->gates_passed = bike->gates_passed;
        e->tick = bike->gates_passed > 0 ? timing_gate_tick(bike, bike->gates_passed - 1) : 0;
    }
    mem_heap_sort(out, (size_t)n, sizeof(StandingsEntry), standings_compare);
    return n;
}

static int online(void)
{
    return net_socket != -1;
}

static int warm_up(void)
{
    return online() && net_race_slot == MAX_RIDERS;
}

// A remote rider silent for a second is not waited for.
static int state_stale(int slot)
{
    return (current_tick - net_last_tick[slot]) * PHYSICS_TICK >= STALE_STATE_SECONDS;
}

// One occurrence's time, or -1 when a tick is missing or it runs backwards.
static int64_t occurrence_ticks(const Bike *bike, int start, int end)
{
    int t0 = start < 0 ? 0 : timing_gate_tick(bike, start);
    int t1 = timing_gate_tick(bike, end);
    if (t0 < 0 || t1 < 0)
        return -1;
    for (int k = start + 1; k < end; k++)
        if (timing_gate_tick(bike, k) < 0)
            return -1;
    return t1 >= t0 ? t1 - t0 : -1;
}

int standings_typical_span(int start, int end)
{
    int64_t sum = 0;
    int riders = 0;
    for (int i = 0; i < standings_count; i++) {
        int slot = standings[i].slot;
        const Bike *bike = slot >= 0 && slot < MAX_RIDERS ? rider_bikes[slot] : nullptr;
        if (!bike || (warm_up() && rider_kinds[slot] == SLOT_PLAYER))
            continue;
        if (start < first_lap_gates || normal_lap_gates <= 0) {
            int64_t t = occurrence_ticks(bike, start, end);
            if (t >= 0) {
                sum += t;
                riders++;
            }
            continue;
        }
        int shift = start - (first_lap_gates + (start - first_lap_gates) % normal_lap_gates);
        int64_t rider_sum = 0;
        int occurrences = 0;
        for (int s = start - shift, e = end - shift; e < bike->gates_passed;
             s += normal_lap_gates, e += normal_lap_gates) {
            int64_t t = occurrence_ticks(bike, s, e);
            if (t >= 0) {
                rider_sum += t;
                occurrences++;
            }
        }
        if (occurrences > 0) {
            sum += rider_sum / occurrences;
            riders++;
        }
    }
    return riders > 0 ? (int)(sum / riders) : SPAN_FALLBACK_TICKS;
}

int standings_cut_penalty(const StandingsEntry *entry)
{
    const Bike *bike = rider_bikes[entry->slot];
    int64_t penalty = 0;
    int last = 0, missed = 0;
    for (int k = 0; k < entry->gates_passed; k++) {
        int t = timing_gate_tick(bike, k);
        if (t < 0) {
            missed++;
            continue;
        }
        if (missed > 0) {
            int64_t allowed = (int64_t)standings_typical_span(k - missed - 1, k) + SPAN_GRACE_TICKS;
            if (t - last < allowed)
                penalty += allowed - (t - last);
            missed = 0;
        }
        last = t;
    }
    return penalty > 0x7fffffff ? 0x7fffffff : (int)penalty;
}

// The lap that counts as best: lap 1 never counts, so 0 below two laps.
static int best_lap(const Bike *bike)
{
    int laps = timing_laps_completed(bike);
    if (laps < 2)
        return 0;
    int best = 2;
    float best_time = timing_lap_time(bike, 2);
    for (int lap = 3; lap <= laps; lap++) {
        float t = timing_lap_time(bike, lap);
        if (best_time == 0 || (t != 0 && t < best_time)) {
            best = lap;
            best_time = t;
        }
    }
    return best;
}

static void apply_penalty(StandingsEntry *entry)
{
    const Bike *bike = rider_bikes[entry->slot];
    int64_t penalty = standings_cut_penalty(entry);
    int b = best_lap(bike);
    if (b >= 2) {
        int from = timing_gate_tick(bike, timing_lap_line(b - 2));
        int to = timing_gate_tick(bike, timing_lap_line(b - 1));
        int64_t d = (int64_t)to - from;
        // A lap without both times has no length to take away.
        if (from >= 0 && to >= 0 && d > 0) {
            while (d < penalty && entry->gates_passed > first_lap_gates) {
                penalty -= d;
                entry->gates_passed -= normal_lap_gates;
            }
        }
    }
    int64_t tick = entry->tick + penalty;
    entry->tick = tick > 0x7fffffff ? 0x7fffffff : (int32_t)tick;
}

// Minutes, seconds and milliseconds of a time in ms.
static int print_time(Stream *out, int64_t ms)
{
    int64_t s = ms / 1000;
    return file_printf(out, "%3d:%02d.%03d", (int)(s / 60), (int)(s % 60), (int)(ms % 1000));
}

static double since_start(int tick)
{
    return (tick - race_start_tick) * PHYSICS_TICK;
}

// A rider's gate times a lap to a line: a space between the fields of a line, and none before
// the line break that follows each lap line and the last field.
static int print_gates(Stream *out, const Bike *bike)
{
    int ok = file_printf(out, "\r\n%d\r\n", bike->gates_passed) >= 0;
    for (int k = 0; k < bike->gates_passed && ok; k++) {
        int t = timing_gate_tick(bike, k);
        ok = (t < 0 ? file_printf(out, "%8d", -1) : file_printf(out, "%8.3f", since_start(t))) >= 0;
        if (timing_is_lap_line(k) || k == bike->gates_passed - 1)
            ok = ok && file_puts(out, "\r\n") >= 0;
        else
            ok = ok && file_puts(out, " ") >= 0;
    }
    return ok;
}

static void write_results(void)
{
    static const char name[] = "@results.txt";
    Stream *out = file_save_open(name, "wb");
    if (!out)
        return;
    int ok = file_printf(out, "Time=%.2f|Laps=%d|Track=%s|Date=%ld\r\n",
                         race_duration_ticks * PHYSICS_TICK, race_laps,
                         track_dir ? track_dir : "", (long)time(nullptr)) >= 0;
    ok = ok && file_printf(out, "%4s | %12s | %4s | %10s | %4s | %10s\r\n", "No.", "Bike", "Laps",
                           "Total Time", "BLap", "Best Time") >= 0;
    for (int i = 0; i < final_standings_count && ok; i++) {
        const StandingsEntry *e = &final_standings[i];
        const Bike *bike = rider_bikes[e->slot];
        if (!bike->finished)
            continue;
        int b = best_lap(bike);
        ok = file_printf(out, "%4s | %12s | %4d | ", bike_number(bike), bike_name(bike),
                         timing_laps_of(e->gates_passed)) >= 0 &&
             print_time(out, (int64_t)(since_start(e->tick) * 1000)) >= 0 &&
             file_printf(out, " | %4d | ", b) >= 0 &&
             print_time(out, (int64_t)((double)timing_lap_time(bike, b) * 1000)) >= 0 &&
             file_puts(out, "\r\n") >= 0;
    }
    for (int i = 0; i < final_standings_count && ok; i++) {
        const Bike *bike = rider_bikes[final_standings[i].slot];
        if (bike->finished)
            ok = print_gates(out, bike);
    }
    file_save_close(out, ok);
}

static void decide_laps(void)
{
    if (race_duration_ticks <= 0 || standings_count <= 0)
        return;
    int leader_laps = timing_laps_of(standings[0].gates_passed);
    if (race_halfway_lap == UNDECIDED_LAP && current_tick >= race_duration_ticks / 2)
        race_halfway_lap = leader_laps + 1;
    if (current_tick < race_duration_ticks)
        return;
    if (race_finish_lap == UNDECIDED_LAP) {
        race_finish_lap = leader_laps + race_laps + 1;
        return;
    }
    int lap = race_finish_lap - race_laps;
    int line = lap > 0 ? timing_lap_line(lap - 1) : 0;
    for (int i = 0; i < standings_count; i++) {
        int t = timing_gate_tick(rider_bikes[standings[i].slot], line);
        if (t > 0 && t < race_duration_ticks) {
            race_finish_lap++;
            return;
        }
    }
}

static int everyone_done(void)
{
    int done = 1;
    for (int i = 0; i < standings_count; i++) {
        int slot = standings[i].slot;
        // Every rider is asked, since asking may mark it finished.
        if (timing_is_finished(rider_bikes[slot]))
            continue;
        if (rider_kinds[slot] == SLOT_PLAYER ? warm_up() : online() && state_stale(slot))
            continue;
        done = 0;
    }
    return done;
}

void standings_update(void)
{
    if (results_final)
        return;
    standings_count = fill_entries(standings);
    decide_laps();
    if (!everyone_done())
        return;

    final_standings_count = fill_entries(final_standings);
    for (int i = 0; i < final_standings_count; i++)
        apply_penalty(&final_standings[i]);
    mem_heap_sort(final_standings, (size_t)final_standings_count, sizeof(StandingsEntry),
                  standings_compare);
    if (final_standings_count > 0 && rider_bikes[final_standings[0].slot]->finished)
        write_results();
    results_final = 1;
    series_record_result();
}
