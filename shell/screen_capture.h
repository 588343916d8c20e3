// Screenshots, the video mode list, and the raw video and audio outputs.
#pragma once

#include <stdint.h>

// (width, height) per entry of the "Video Mode" choice; the first two are (0, 0).
extern int32_t (*video_mode_sizes)[2];
extern int screenshot_next; // the next screenshot's number; 0 until the first of the run

struct DisplayMode;

void menu_list_video_modes(void); // start-up, from the display's modes
// The list from the given modes (ended by a row of zeros): the two fixed entries, then every mode
// of the first mode's depth.
void menu_list_video_modes_from(const DisplayMode *modes);
void screenshot_save(void);
void video_write_frame(void); // one raw frame to standard output, with "--record-video"

// The highest number of the names that read as "screenshot<n>...", else 0.
int screenshot_number_from_files(const char *const *names);
