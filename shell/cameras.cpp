// Cameras. Built so far: fitting the mode to what exists each frame. The Tab cycle, the chase
// and free views and their controls need bikes and a scene and do nothing yet.
#include "shell/cameras.h"

#include "race/race_start.h"
#include "world/track_loader.h"

int camera_fit_mode(int mode)
{
    if (track_dir && mode == CAMERA_TITLE)
        mode = CAMERA_RIDER;
    if (rider_kinds[viewed_slot] == SLOT_PLAYER && mode != CAMERA_EDITOR && mode != CAMERA_RIDER &&
        mode != CAMERA_CHASE)
        mode = CAMERA_RIDER;
    if (!rider_bikes[viewed_slot])
        mode = CAMERA_FREE;
    if (!track_dir)
        mode = CAMERA_TITLE;
    return mode;
}

int camera_tab(int mode)
{
    return mode;
}

void chase_camera_view(void)
{
}

void free_camera_view(void)
{
}

void chase_camera_control(const float channels[CHANNEL_COUNT])
{
    (void)channels;
}

void free_camera_control(const float channels[CHANNEL_COUNT])
{
    (void)channels;
}
