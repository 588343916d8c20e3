// Bike step speed: 1, 10 and 40 bikes on the sample track's starting gates, stepped in the race
// tick's order with their terrain contacts, and how many ticks a second that makes.
#include "tests/bike/dynamics_world.h"
#include "world/timing_gates.h"

#include <chrono>
#include <stdio.h>

namespace {

const int WARM_UP_TICKS = 128; // the bikes drop onto the gate pad and settle
const double MEASURE_SECONDS = 2;

// Ticks per second of wall time for count bikes; 0 when the track does not load.
double ticks_per_second(int count)
{
    DynamicsWorld world;
    if (!world.sample_track() || starting_gate_count < count)
        return 0;
    for (int i = 0; i < count; i++)
        world.add_bike("av250(2009)", starting_gates_pos[i][0], starting_gates_pos[i][2],
                       starting_gates_yaw[i]);
    world.tick(WARM_UP_TICKS);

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

} // namespace

int main()
{
    static const int counts[] = {1, 10, 40};
    int failed = 0;
    for (int count : counts) {
        double rate = ticks_per_second(count);
        if (rate == 0) {
            printf("%2d bikes: the sample track did not load\n", count);
            failed = 1;
            continue;
        }
        printf("%2d bikes: %8.0f ticks per second (%.1f x real time)\n", count, rate,
               rate / 128);
    }
    return failed;
}
