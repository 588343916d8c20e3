// Bike step speed: 1, 10 and 40 bikes on the sample track's starting gates, stepped in the race
// tick's order with their terrain contacts, and how many ticks a second that makes: standing on
// the gate pad, and riding off it at full throttle with the automatic gearbox and the dab foot,
// the pack colliding; last, the pack of 40 riding with the densest roost and erosion on.
#include "bike/bike_controls.h"
#include "services/util/render_params.h"
#include "services/util/rng.h"
#include "tests/bike/dynamics_world.h"
#include "world/timing_gates.h"

#include <chrono>
#include <stdio.h>

const int WARM_UP_TICKS = 128; // the bikes drop onto the gate pad and settle
const double MEASURE_SECONDS = 2;

// Ticks per second of wall time for count bikes; 0 when the track does not load.
static double ticks_per_second(int count, bool riding)
{
    DynamicsWorld world;
    if (!world.sample_track() || starting_gate_count < count)
        return 0;
    for (int i = 0; i < count; i++)
        world.add_bike("av250(2009)", starting_gates_pos[i][0], starting_gates_pos[i][2],
                       starting_gates_yaw[i]);
    world.tick(WARM_UP_TICKS);
    if (riding) {
        // Controls keep their values from tick to tick, so setting them once rides on.
        for (Bike *b : world.bikes) {
            bike_set_auto_shift(b, 1);
            bike_set_auto_dab(b, 1);
            bike_set_throttle(b, 1);
            bike_set_clutch(b, 1);
        }
    }

    using Clock = std::chrono::steady_clock;
    Clock::time_point start = Clock::now();
    int ticks = 0;
    double elapsed = 0;
    while (elapsed < MEASURE_SECONDS) {
        world.tick(16);
        ticks += 16;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
    return ticks / elapsed;
}

int main()
{
    static const int counts[] = {1, 10, 40};
    int failed = 0;
    for (int riding = 0; riding < 2; riding++)
        for (int count : counts) {
            const char *what = riding ? "riding" : "standing";
            double rate = ticks_per_second(count, riding);
            if (rate == 0) {
                printf("%2d bikes %s: the sample track did not load\n", count, what);
                failed = 1;
                continue;
            }
            printf("%2d bikes %-8s: %8.0f ticks per second (%.1f x real time)\n", count, what,
                   rate, rate / 128);
        }
    rng_seed(5489);
    roost_frequency = 1000;
    roost_erode = 1;
    double rate = ticks_per_second(40, true);
    roost_frequency = 0;
    roost_erode = 0;
    printf("40 bikes roosting: %8.0f ticks per second (%.1f x real time)\n", rate, rate / 128);
    return failed || rate == 0;
}
