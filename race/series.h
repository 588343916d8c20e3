// Points series: championships of several events with their standings files.
#pragma once

#include "services/util/sim_constants.h"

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
    const char *standings_path;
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

void series_load_all(void);      // start-up
void series_record_result(void); // records the active event's result once
