// Points series: championships of several events with their standings files.
#pragma once

#include "services/util/sim_constants.h"

struct Stream;

enum {
    SERIES_TEXT_MAX = 1023, // a name or track folder in a ".series" file
    SERIES_EVENTS_MAX = 1000, // more events than any championship runs: the file is refused
};

// One event (moto) of a series.
struct SeriesEvent {
    const char *name; // pooled
    int track;        // index into track_ids
    int minutes, laps;
    int moto_scores[MAX_RIDERS];  // points by finishing position, index 0 = first place
    int round_points[MAX_RIDERS]; // by overall round position; a first value of 0: no round ends
    int finish_positions[MAX_RIDERS]; // by rider, 0-based; robot_count = not classified
    int round_positions[MAX_RIDERS];  // by rider, 0-based
};

// Riders 0..robot_count-1 are the robots in the file's order, rider robot_count the player.
struct Series {
    const char *name; // pooled
    const char *standings_path; // "@" name, owned
    int event_count;
    SeriesEvent *events; // owned
    int completed;       // events with a recorded result
    int skill;           // a "Robot Skill" index
    int robot_count;     // robot_count + 1 <= MAX_RIDERS
    int robot_numbers[MAX_RIDERS];
};

extern Series *series_list; // the loaded series, for the whole run
extern int series_count;
extern int series_selected;     // chosen on the Points Series screen
extern int series_active;       // the series whose event is under way, -1 for none
extern int series_active_event; // its event index, -1 for none
extern int series_page;         // of the Points Series list

// Start-up: every ".series" game file with its standings; a malformed one, or one naming a
// track outside the track list, is left out.
void series_load_all(void);
// At every race start and when the results become final: the active event's places, once.
void series_record_result(void);

// One ".series" game file (a name of the file list) with its standings file; 1 / 0, and on 0
// nothing is left allocated.
int series_load(const char *file_name, Series *series);
// The series file's items, without the standings; 1 / 0 as series_load.
int series_read(Stream *in, Series *series);
// The places of the completed events, one line each; a short line ends them.
void series_read_standings(Stream *in, Series *series);
void series_free(Series *series);
// Every rider's running total over the completed events and the overall positions of the
// rounds they end.
void series_compute_rounds(Series *series);
// The standings file of the completed events; 1 / 0.
int series_write_standings(const Series *series);
