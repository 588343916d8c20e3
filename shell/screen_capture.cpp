// Screenshots and video modes. Built so far: the two fixed entries of the video mode list, so
// the window opens at the desktop size or windowed. The display's own modes, screenshots and
// the raw video frames come later; those do nothing yet.
#include "shell/screen_capture.h"

#include "shell/settings.h"

static const char *const fixed_mode_names[] = {"Default Fullscreen", "Windowed"};
static int32_t fixed_mode_sizes[2][2];

int32_t (*video_mode_sizes)[2];

void menu_list_video_modes(void)
{
    settings.video_mode.choices = fixed_mode_names;
    settings.video_mode.count = 2;
    video_mode_sizes = fixed_mode_sizes;
}

void screenshot_save(void)
{
}

void video_write_frame(void)
{
}
