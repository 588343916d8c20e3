// Auto pilot lines: learning into the line table of the loaded track, and its line files.
#pragma once

#include "bike/bike.h" // Bike, and the line table it records for

#include <stdint.h>

struct Stream;

enum {
    LINE_SAMPLES_MAX = 16384,   // a file's line of more samples is refused (over an hour)
    LINE_STATS_MAX = 100000000, // cap of a line's sums of ticks as read
    LINE_TESTS_MAX = 65535,     // cap of its tests and failures as read
};

// The whole table into the track folder's file name; nothing under "--nolearn" or when the file
// cannot be made. Written beside it and renamed into place, so a failed write keeps the old file.
void lines_save(const char *name);
// The whole table as the line file holds it; 1 when every write succeeded.
int lines_write(Stream *out);
void lines_table_empty(void);      // every slot of the line table back to empty
// One line of a line file into slot line (its old samples freed), or read and dropped with line
// null; 1 when it read completely. Statistics come in range: never below 0, huge ones halved.
int lines_read(Stream *in, AutopilotLine *line);
// A whole line file into the table, slot by slot; a file of another segment count is not read,
// and reading stops at the first problem, keeping what was read. Surplus lines are dropped.
void lines_read_file(Stream *in);
// Each segment down to at most most lines: lines crossing many others go first, each with the
// slot lines_choose_victim names.
void lines_thin(int most);

// The table segment of segment index s (normal-lap segments repeat every lap); -1 when none.
int lines_table_segment(int s);
// The first of the 45 slots of table segment t; null when there is no such segment.
AutopilotLine *lines_segment_slots(int t);
// The slot back to empty, its samples freed; last_pick_tick is kept.
void lines_empty_slot(AutopilotLine *line);
// The expected two-segment ticks of a line, from its tests when it has some.
int lines_estimate_time(const AutopilotLine *line);
// Of a segment's 45 slots, the one to give up when room is needed; -1 when none qualifies.
int lines_choose_victim(const AutopilotLine *slots);
// 1 when c and d lie on different sides of the line through a and b, in the x-z plane
// (coordinates 0 and 2). Two pieces cross when each straddles the other.
int lines_straddle(const float a[3], const float b[3], const float c[3], const float d[3]);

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
