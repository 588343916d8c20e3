// Demos: recording races, playing them back and seeking in them.
#pragma once

#include "services/util/sim_constants.h"

struct Stream;

// One rider of the demo header; texts are pooled.
struct DemoRider {
    const char *bike_name;
    char number[4];
    const char *body_texture;
    const char *head_texture;
    const char *bike_texture;
    const char *wheel_texture;
};

extern Stream *demo_record_file;
extern Stream *demo_play_file;
extern const char *demo_play_name; // the demo to play; null for the default
extern int demo_play_riders;
extern const char *demo_play_track;
extern DemoRider demo_riders[MAX_RIDERS];
extern int accurate_skip; // "--accurate-skip": Skip simulates forward

int demo_open_playback(void); // 1 / 0
void demo_stop_recording(void);
void demo_start_recording(void);
void demo_record_frame(void); // one frame of every rider, after the tick advanced
void demo_read_frame(void);   // one frame of the demo played into the replayed slots
void demo_seek(int seconds);
