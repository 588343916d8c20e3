// Demos: recording races, playing them back and seeking in them.
#pragma once

#include "services/util/sim_constants.h"

struct Stream;

enum {
    DEMO_LINE_MAX = 1024, // characters of one header line, without its "\n"
    DEMO_NAME_SIZE = 256,
};

// One rider of the demo header; texts are pooled, null when the field was empty.
struct DemoRider {
    const char *bike_name;
    char number[4];
    const char *body_texture;
    const char *head_texture;
    const char *bike_texture;
    const char *wheel_texture;
};

// The recording: null when none. demo_rename_to ("namedemo"): the name the default recording
// takes when it stops, "" for none.
extern Stream *demo_record_file;
extern char demo_rename_to[DEMO_NAME_SIZE];

// The playback, filled by demo_open_playback.
extern Stream *demo_play_file;
extern const char *demo_play_name; // the demo to play; null for the default
extern int demo_play_riders;
extern int demo_play_version;      // 4 or 5
extern int demo_frame_offset;      // bytes of the header
extern const char *demo_play_track; // a folder of the track list; null when none
extern DemoRider demo_riders[MAX_RIDERS];
extern int accurate_skip; // "--accurate-skip": Skip simulates forward

// "@demos/default.rkdemo", or the track's "lastlap.rkdemo" in a time trial; nothing is recorded
// when it cannot be opened.
void demo_start_recording(void);
void demo_record_frame(void); // one frame of every recorded rider, after the tick advanced
// Closes the recording, then renames the default one to demo_rename_to (never over a demo of
// that name) and empties it. The demo written joins the file list and demo_recorded_hook runs.
void demo_stop_recording(void);
// Set by the shell: the list of demos is made again after a recording ends.
extern void (*demo_recorded_hook)(void);

// Opens demo_play_name, else the track's "fastlap.rkdemo" in a time trial, else the default,
// and reads its header; the race's start tick, duration and laps become the demo's. 1 / 0.
int demo_open_playback(void);
// One frame: the next record of each rider goes to the next remote slot in order.
void demo_read_frame(void);
// Skips by seconds while only recorded riders are on the track.
void demo_seek(int seconds);
