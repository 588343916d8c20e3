// Lines for the robots taken from a rider carried round the sample course: one line per table
// segment, sampled every 32 ticks as a rider records them, for races that need lines without
// any line file.
#pragma once

#include "race/autopilot_plan.h"
#include "race/lines.h"
#include "race/timing.h"
#include "bike/vec3.h"
#include "tests/race/race_harness.h"
#include "world/timing_gates.h"

#include <stdlib.h>

#include <vector>

// Carries a rider in slot 0 round the course at speed, lateral ft left of the centre line, and
// returns the samples of each table segment in the order ridden (empty without gates).
inline std::vector<std::vector<LineSample>> record_course_lines(RaceHarness &race, float speed,
                                                                float lateral)
{
    std::vector<std::vector<LineSample>> segments;
    if (!race.start({{0, GATE_HUMAN}}, 0, 3))
        return segments;
    int count = first_lap_splits + normal_lap_splits;
    segments.resize((size_t)count);
    std::vector<bool> closed((size_t)count, false);
    race.run([] { return current_tick > race_start_tick; }, 5000);
    ScriptedRider r;
    r.slot = 0;
    r.speed = speed;
    r.path = race.race_path(0, 2, lateral, false);
    race.riders.push_back(r);
    Bike *b = rider_bikes[0];
    int open = -1; // segment index being recorded
    race.run(
        [&] {
            int s = timing_segment_index(b->gates_passed);
            int t = lines_table_segment(s);
            if (t < 0)
                return true;
            if (s != open && open >= 0)
                closed[(size_t)lines_table_segment(open)] = true;
            open = s;
            if (current_tick % 32 == 0 && !closed[(size_t)t]) {
                Vec3 p = body_position(b->bodies[BODY_FRAME]);
                segments[(size_t)t].push_back({p.x, p.y, p.z, speed, 0});
            }
            for (bool c : closed)
                if (!c)
                    return false;
            return true;
        },
        60000);
    race.riders.clear();
    return segments;
}

// Puts the recorded lines into slot `slot` of each table segment, scored as ridden five times,
// and plans the chains again.
inline void install_course_lines(const std::vector<std::vector<LineSample>> &segments, int slot)
{
    for (size_t s = 0; s < segments.size() && (int)s < line_table_segments; s++) {
        const std::vector<LineSample> &samples = segments[s];
        if (samples.empty())
            continue;
        AutopilotLine *line = &line_table[s * LINES_PER_SEGMENT + (size_t)slot];
        free(line->samples);
        line->samples = (LineSample *)malloc(samples.size() * sizeof(LineSample));
        for (size_t i = 0; i < samples.size(); i++)
            line->samples[i] = samples[i];
        line->count = (int)samples.size();
        int ticks = line->count * 32;
        line->segment_ticks = ticks;
        line->two_segment_ticks = 2 * ticks;
        line->tests = 5;
        line->sum_segment_ticks = 5 * ticks;
        line->sum_two_segment_ticks = 10 * ticks;
        line->best_segment_ticks = ticks;
        line->best_two_segment_ticks = 2 * ticks;
        line->failures = 0;
        line->last_pick_tick = -1000000;
        line->id = ++line_id_counter;
    }
    autopilot_plan();
}
