// Hand-made line tables for the auto pilot tests: a table of first + normal segments, and lines
// laid along arcs round the origin so that which lines fit is plain from their radii.
#pragma once

#include "race/lines.h"
#include "world/timing_gates.h"

#include <math.h>
#include <stdlib.h>

struct LineTable {
    LineTable(int first, int normal)
    {
        first_lap_splits = first;
        normal_lap_splits = normal;
        lines_table_create(first + normal);
    }
    ~LineTable()
    {
        lines_table_free();
        first_lap_splits = normal_lap_splits = 0;
        line_id_counter = 0;
    }
    LineTable(const LineTable &) = delete;
    LineTable &operator=(const LineTable &) = delete;

    AutopilotLine *slot(int segment, int i) { return &line_table[segment * LINES_PER_SEGMENT + i]; }

    // Slot i of segment: an arc of radius ft round the origin from one angle to the other
    // (degrees, counter-clockwise from +x toward +z) in steps of 10 degrees, at speed ft/s,
    // scored tests times at mean ticks over its segment.
    AutopilotLine *arc(int segment, int i, float radius, float from, float to, float speed = 40,
                       int tests = 5, int mean = 640, int failures = 0)
    {
        int n = (int)lroundf(fabsf(to - from) / 10) + 1;
        LineSample *samples = (LineSample *)malloc((size_t)n * sizeof(LineSample));
        for (int k = 0; k < n; k++) {
            float a = (from + (to - from) * (float)k / (float)(n - 1)) * 3.14159265f / 180;
            samples[k] = {radius * cosf(a), 0, radius * sinf(a), speed, 0};
        }
        return put(segment, i, samples, n, tests, mean, failures);
    }

    // Slot i of segment holding the samples (malloc'd, taken over).
    AutopilotLine *put(int segment, int i, LineSample *samples, int count, int tests = 5,
                       int mean = 640, int failures = 0)
    {
        AutopilotLine *line = slot(segment, i);
        free(line->samples);
        line->samples = samples;
        line->count = count;
        line->segment_ticks = line->two_segment_ticks = mean;
        line->tests = tests;
        line->sum_segment_ticks = mean * tests;
        line->sum_two_segment_ticks = 2 * mean * tests;
        line->failures = failures;
        line->id = ++line_id_counter;
        line->last_pick_tick = -1000000;
        return line;
    }
};
