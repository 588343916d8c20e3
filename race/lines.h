// Auto pilot lines: learning, the line table of the loaded track and its line files.
#pragma once

#include "bike/bike.h" // LineSample

#include <stdint.h>

struct Stream;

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

void lines_save(const char *name); // the whole table into the track folder's file name
void lines_table_empty(void);      // every slot of the line table back to empty
// One line of a line file into slot line (its old samples freed); 1 when it read completely.
int lines_read(Stream *in, AutopilotLine *line);
void lines_thin(int most); // each segment down to at most most lines

// Learning as timing feeds it.
void lines_take_sample(Bike *bike);    // every 32nd tick, for a bike that is not a robot
void lines_empty_recordings(Bike *bike);
// A bike that is not a robot crossed the splitting gate index gate in order: its run over the
// segment before the last is offered to the table, and the recording of the segment that starts
// now is emptied.
void lines_submit(Bike *bike, int gate);
// A robot crossed the splitting gate index gate: the line it followed is scored.
void lines_score(Bike *bike, int gate);
// A robot's mishap was counted: the lines it followed are charged.
void lines_charge_mishap(Bike *bike);
