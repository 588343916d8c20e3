// Robots racing: a full gate of 40 robots on the sample track's lines through race_tick,
// headless. By default a minute of racing from the gate drop, timed: ticks per second and the
// real-time factor. With "--race" (and optionally the skills to run, 0 1 2) each skill's field
// rides a whole 3-lap race to its results, within a cap on the race clock, and the run reports
// who finished, the fastest and slowest lap, and the crashes of each lap.
#include "race/standings.h"
#include "race/timing.h"
#include "tests/race/race_harness.h"

#include <chrono>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const int LAPS = 3;
// At 128 ticks a second this is 192000 ticks; full_race stops there even with riders still out.
const int CAP_TICKS = 128 * 60 * 25; // 25 minutes of race clock

// Puts a robot in every slot, then loads the lines before the start: the || skips race.start when
// they fail. On false the message is already printed, so callers just return 1.
bool start_field(RaceHarness &race, int skill)
{
    std::vector<std::pair<int, int>> field;
    for (int slot = 0; slot < MAX_RIDERS; slot++)
        field.push_back({slot, GATE_ROBOT});
    if (!race.sample_lines() || !race.start(field, 0, LAPS, skill)) {
        printf("the sample track or its lines did not load\n");
        return false;
    }
    return true;
}

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Rides untimed to the gate drop, then times 7680 ticks, a minute of race clock. The result is a
// process status: 1 when the field did not start or the rate came out as 0.
int speed_run(void)
{
    RaceHarness race;
    if (!start_field(race, 2))
        return 1;
    race.run([] { return current_tick > race_start_tick; }, 10000);
    Clock::time_point start = Clock::now();
    // The condition never holds, so the tick limit alone ends this run.
    int ticks = race.run([] { return false; }, 128 * 60);
    double elapsed = seconds_since(start);
    double rate = elapsed > 0 ? ticks / elapsed : 0;
    printf("40 robots racing      : %8.0f ticks per second (%.1f x real time), leader on gate %d\n",
           rate, rate / 128, standings_count > 0 ? standings[0].gates_passed : 0);
    return rate == 0;
}

int full_race(int skill)
{
    RaceHarness race;
    if (!start_field(race, skill))
        return 1;
    // A results file left from an earlier race would make the check after this one print
    // "written".
    remove(race.results_path().c_str());
    // Indexed by laps already completed; the extra last entry keeps the index in range for a bike
    // that has completed them all.
    std::vector<int> crashes(LAPS + 1, 0);
    std::vector<int> was_crashed(MAX_RIDERS, 0);
    Clock::time_point start = Clock::now();
    // The stop condition also does the crash counting, since it looks at every bike each time it
    // is called.
    int ticks = race.run(
        [&] {
            int done = 0;
            for (int slot = 0; slot < MAX_RIDERS; slot++) {
                Bike *b = rider_bikes[slot];
                int crashed = b->crash_timer > 0;
                // Only the change from not crashed to crashed counts, so one crash lasting many
                // ticks adds one. Finished bikes are left out.
                if (crashed && !was_crashed[slot] && !b->finished) {
                    int lap = timing_laps_completed(b);
                    // A bike with one lap completed is on its second: its crash goes into
                    // crashes[1], printed as lap 2.
                    crashes[lap < LAPS ? lap : LAPS]++;
                }
                was_crashed[slot] = crashed;
                done += b->finished != 0;
            }
            // Every rider being home is not enough; the race runs on until the results are final
            // too.
            return done == MAX_RIDERS && results_final;
        },
        CAP_TICKS);
    double elapsed = seconds_since(start);

    int finished = 0;
    float fastest = 1e9f, slowest = 0;
    int fastest_slot = -1, slowest_slot = -1;
    for (int slot = 0; slot < MAX_RIDERS; slot++) {
        Bike *b = rider_bikes[slot];
        finished += b->finished != 0;
        for (int lap = 1; lap <= LAPS; lap++) {
            float t = timing_lap_time(b, lap);
            // Without this, a lap with no positive time would become the fastest.
            if (t <= 0)
                continue;
            if (t < fastest) {
                fastest = t;
                fastest_slot = slot;
            }
            if (t > slowest) {
                slowest = t;
                slowest_slot = slot;
            }
        }
    }
    FILE *results = fopen(race.results_path().c_str(), "r");
    printf("skill %d: %d of 40 finished %d laps in %.1f s of race (%s), %.0f s of wall time "
           "(%.1f x real time); results.txt %s\n",
           skill, finished, LAPS, current_tick / 128.0, ticks < CAP_TICKS ? "all in" : "cap reached",
           elapsed, elapsed > 0 ? current_tick / 128.0 / elapsed : 0,
           results ? "written" : "missing");
    if (results)
        fclose(results);
    printf("  fastest lap %.1f s (slot %d), slowest lap %.1f s (slot %d)\n", fastest, fastest_slot,
           slowest, slowest_slot);
    printf("  crashes per lap:");
    for (int lap = 0; lap < LAPS; lap++)
        printf(" lap %d: %d", lap + 1, crashes[lap]);
    printf("\n");
    for (int slot = 0; slot < MAX_RIDERS; slot++) {
        Bike *b = rider_bikes[slot];
        if (!b->finished)
            printf("  slot %d unfinished: %d laps, gate %d\n", slot, timing_laps_completed(b),
                   b->gates_passed);
    }
    // One unfinished rider is enough for status 1.
    return finished < MAX_RIDERS;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || strcmp(argv[1], "--race") != 0)
        return speed_run();
    int status = 0;
    // With no skills listed all three run; a failure sets the status but does not stop the next
    // race.
    if (argc == 2)
        for (int skill = 0; skill < 3; skill++)
            status |= full_race(skill);
    // Skills run in the order given: "--race 2 0" rides skill 2, then skill 0.
    for (int i = 2; i < argc; i++)
        status |= full_race(atoi(argv[i]));
    return status;
}
