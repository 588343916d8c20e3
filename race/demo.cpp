// Demos. No demo can be read or written yet: opening one for playback fails, and there is never
// a recording to stop or a playback to seek.
#include "race/demo.h"

Stream *demo_record_file;
Stream *demo_play_file;
const char *demo_play_name;
int demo_play_riders;
const char *demo_play_track;
DemoRider demo_riders[MAX_RIDERS];
int accurate_skip;

int demo_open_playback(void)
{
    demo_play_riders = 0;
    return 0;
}

void demo_stop_recording(void)
{
}

void demo_seek(int seconds)
{
    (void)seconds;
}

void demo_start_recording(void)
{
}

void demo_record_frame(void)
{
}

void demo_read_frame(void)
{
}
