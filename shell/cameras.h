// Cameras: which of the five views is shown, the Tab cycle, and the chase and free cameras.
#pragma once

#include "shell/controls.h"

enum CameraMode {
    CAMERA_RIDER = 0,
    CAMERA_EDITOR = 2,
    CAMERA_CHASE = 3,
    CAMERA_FREE = 4,
    CAMERA_TITLE = 5,
};

// The mode fitted to what exists: the viewed slot's bike and kind, and whether a track is loaded.
int camera_fit_mode(int mode);
int camera_tab(int mode); // the mode after Tab

void chase_camera_view(void);
void free_camera_view(void);
void chase_camera_control(const float channels[CHANNEL_COUNT]);
void free_camera_control(const float channels[CHANNEL_COUNT]);
