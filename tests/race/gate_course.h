// A straight test course for timing and standings: four checkpoints along +x, 100 ft apart,
// 10 ft wide, facing +x, on a flat field. The first lap and every later lap take gates 1, 2,
// 3, 0, so the lap lines are indexes 3, 7, 11, ...; gate 2 does not split lines.
#pragma once

#include "race/race_start.h"
#include "race/standings.h"
#include "race/timing.h"
#include "services/util/memory.h"
#include "tests/bike/dynamics_world.h"
#include "world/timing_gates.h"

#include <string.h>

#include <initializer_list>

struct GateCourse {
    GateCourse()
    {
        world.ground([](float, float) { return 0.0f; });
        static const int32_t lap[] = {1, GATE_NO_SPLIT + 2, 3, 0};
        timing_gates = (TimingGate *)mem_alloc(4 * sizeof(TimingGate));
        for (int g = 0; g < 4; g++)
            timing_gates[g] = TimingGate{{gate_x(g), 0, 50}, {1, 0, 0}, 10, 0};
        timing_gate_count = 4;
        gate_sequence = (int32_t *)mem_alloc(2 * sizeof lap);
        memcpy(gate_sequence, lap, sizeof lap);
        memcpy(gate_sequence + 4, lap, sizeof lap);
        first_lap_gates = normal_lap_gates = 4;
        first_lap_splits = normal_lap_splits = 3;
        current_tick = 0;
        race_start_tick = 0;
        race_duration_ticks = 0;
        race_laps = race_finish_lap = race_halfway_lap = 1000;
        standings_count = 0;
        results_final = 0;
    }
    ~GateCourse()
    {
        for (Bike *&b : rider_bikes)
            b = nullptr; // the world destroys them
        gates_free();
    }
    static float gate_x(int gate) { return 100.0f * (float)gate + 50; }

    // A bike in the slot, standing on the field.
    Bike *rider(int slot, int kind = SLOT_PLAYER)
    {
        Bike *b = world.add_bike("av250(2009)", 20.0f + 3.0f * (float)slot, 10);
        rider_bikes[slot] = b;
        rider_kinds[slot] = kind;
        return b;
    }
    // The front wheel moved to along ft past gate index k's line (height kept).
    static void wheel_at(Bike *b, int k, float along, float side = 0)
    {
        int gate = timing_entry(k) % GATE_NO_SPLIT;
        const dReal *p = dBodyGetPosition(b->bodies[BODY_FRONT_WHEEL]);
        bike_translate(b, gate_x(gate) + along - (float)p[0], 0, 50 + side - (float)p[2]);
    }
    // One tick of timing with the front wheel there.
    static void step_at(Bike *b, int k, float along = 0.5f)
    {
        wheel_at(b, k, along);
        timing_step_bike(b);
        current_tick++;
    }
    // Gate times as the server gives them: tick of index k, -1 for a missed gate.
    static void times(Bike *b, std::initializer_list<int> ticks)
    {
        int k = 0;
        for (int t : ticks)
            timing_set_gate_tick(b, k++, t);
        b->gates_passed = k;
    }

    DynamicsWorld world;
};
