// The auto pilot's line table of the loaded track: made empty with the track's timing gates,
// freed with the track. Learning and the line files that fill it are race/lines.
#pragma once

#include <stdint.h>

// One sample of a racing line: the frame's place, speed and lean.
struct LineSample {
    float x, y, z; // ft
    float speed;   // ft/s, negative while neither wheel touches
    float lean;    // radians
};

enum {
    LINES_PER_SEGMENT = 45,
    LINE_TICKS_NONE = 1000000, // a recorded or best time that does not exist
    LINE_CHAINS_PER_SEGMENT = 3,
};

// One slot of the line table; count 0 is an empty slot.
struct AutopilotLine {
    LineSample *samples; // owned by the slot
    int32_t count;
    int32_t segment_ticks;
    int32_t two_segment_ticks;
    int32_t tests;
    int32_t best_segment_ticks;
    int32_t best_two_segment_ticks;
    int32_t sum_segment_ticks;
    int32_t sum_two_segment_ticks;
    int32_t failures;
    int32_t last_pick_tick;
    int32_t id; // unique while the track is loaded; 0 for an empty slot
};

// Segment s owns slots LINES_PER_SEGMENT s .. LINES_PER_SEGMENT s + 44. Allocated empty when the
// timing gates load, freed with the track.
extern AutopilotLine *line_table;
extern int32_t *best_chains; // LINE_CHAINS_PER_SEGMENT per segment
extern int line_table_segments;
extern int line_id_counter;

// A table of every slot empty for segments segments, and the chains (out of memory: the stop).
// Frees the table that was there.
void lines_table_create(int segments);
// Frees the table with the samples of every slot, and the chains.
void lines_table_free(void);
