// Race tick speed: a full gate of 40 riders on the sample track through race_tick, headless, and
// how many ticks a second that makes: the field standing on the gate before the drop, then the
// 40 carried round the course at different speeds and lines, passing through one another, with
// the collisions, timing and standings that brings.
#include "race/race_tick.h"
#include "race/standings.h"
#include "tests/race/race_harness.h"

#include <chrono>
#include <stdio.h>

const double MEASURE_SECONDS = 2;

// Ticks per second of wall time while until() is false; 0 when the field is not all there.
template <typename Until> static double ticks_per_second(RaceHarness &race, Until until)
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point start = Clock::now();
    int ticks = 0;
    double elapsed = 0;
    while (elapsed < MEASURE_SECONDS && !until()) {
        for (int i = 0; i < 16; i++)
            race.tick();
        ticks += 16;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
    return elapsed > 0 ? ticks / elapsed : 0;
}

int main()
{
    RaceHarness race;
    std::vector<std::pair<int, int>> field;
    for (int slot = 0; slot < MAX_RIDERS; slot++)
        field.push_back({slot, slot == 0 ? GATE_HUMAN : GATE_ROBOT});
    if (!race.start(field, 0, 1000)) {
        printf("the sample track did not load\n");
        return 1;
    }
    for (int slot = 0; slot < MAX_RIDERS; slot++)
        if (!rider_bikes[slot]) {
            printf("slot %d has no bike\n", slot);
            return 1;
        }

    double standing = ticks_per_second(race, [] { return current_tick >= race_start_tick; });
    printf("40 riders on the gate : %8.0f ticks per second (%.1f x real time)\n", standing,
           standing / 128);

    race.run([] { return current_tick > race_start_tick; }, 5000);
    for (int slot = 0; slot < MAX_RIDERS; slot++) {
        ScriptedRider r;
        r.slot = slot;
        r.speed = 60.0f + (float)(slot % 5) * 10.0f;
        r.path = race.race_path(slot, 20, ((float)(slot % 8) - 3.5f) * 3.0f, false);
        race.riders.push_back(r);
    }
    double racing = ticks_per_second(race, [] { return false; });
    printf("40 riders racing      : %8.0f ticks per second (%.1f x real time), leader on gate %d\n",
           racing, racing / 128, standings_count > 0 ? standings[0].gates_passed : 0);
    return standing == 0 || racing == 0;
}
