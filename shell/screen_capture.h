// Screenshots, the video mode list, and the raw video and audio outputs.
#pragma once

#include <stdint.h>

// (width, height) per entry of the "Video Mode" choice; the first two are (0, 0).
extern int32_t (*video_mode_sizes)[2];

void menu_list_video_modes(void); // start-up
void screenshot_save(void);
void video_write_frame(void); // one raw frame to standard output, with "--record-video"
