// Auto pilot lines: learning into the line table of the loaded track, and its line files.
#pragma once

#include "bike/bike.h" // Bike, and the line table it records for

#include <stdint.h>

struct Stream;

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
