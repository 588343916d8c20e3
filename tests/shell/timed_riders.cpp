// Riders for the HUD tests without physics.
#include "tests/shell/timed_riders.h"

#include "bike/bike.h"
#include "race/race_start.h"
#include "race/standings.h"
#include "services/util/memory.h"
#include "world/timing_gates.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

// Fills the global gate, rider and standings tables by hand, so that code reading race state finds
// a race nobody simulated. Riders are added to their slots first and ordered afterwards, because
// ordering reads each bike through its slot.
void timed_track(void)
{
    static int32_t sequence[6] = {0, 1, 2, 0, 1, 2};
    gate_sequence = sequence;
    timing_gate_count = 3;
    first_lap_gates = 3;
    normal_lap_gates = 3;
    race_start_tick = 0;
    standings_count = 0;
}

void timed_track_clear(void)
{
    gate_sequence = nullptr;
    timing_gate_count = first_lap_gates = normal_lap_gates = 0;
    standings_count = 0;
}

TimedRiders::~TimedRiders()
{
    clear();
}

Bike *TimedRiders::add(int slot, const char *number, const std::vector<int32_t> &ticks)
{
    Bike *b = new Bike();
    mem_grow_array_create(&b->gate_ticks, (int32_t)sizeof(int32_t));
    for (int32_t t : ticks)
        EXPECT_TRUE(kova_grow_array_append(&b->gate_ticks, &t));
    b->gates_passed = (int32_t)ticks.size();
    b->slot = slot;
    snprintf(b->number, sizeof b->number, "%s", number);
    rider_bikes[slot] = b;
    bikes.push_back(b);
    return b;
}

void TimedRiders::order(const std::vector<int> &slots)
{
    standings_count = 0;
    for (int slot : slots) {
        Bike *b = rider_bikes[slot];
        // Ticks {100, 250} give two gates and a last tick of 250; a rider without gates gets 0, as
        // there is no element to read.
        int32_t last =
            b->gates_passed > 0 ? ((int32_t *)b->gate_ticks.items)[b->gates_passed - 1] : 0;
        standings[standings_count++] = {slot, b->gates_passed, last};
    }
}

void TimedRiders::clear()
{
    for (Bike *b : bikes) {
        // A later rider may have taken this slot, so it is emptied only if it still holds this
        // bike; the list frees both.
        if (rider_bikes[b->slot] == b)
            rider_bikes[b->slot] = nullptr;
        free(b->gate_ticks.items);
        delete b;
    }
    bikes.clear();
    standings_count = 0;
}
