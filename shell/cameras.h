// Cameras: which of the five views is shown, the Tab cycle, and the chase and free cameras.
#pragma once

#include "shell/controls.h"

struct Bike;
struct FrameLoop;

enum CameraMode {
    CAMERA_RIDER = 0,
    CAMERA_EDITOR = 2,
    CAMERA_CHASE = 3,
    CAMERA_FREE = 4,
    CAMERA_TITLE = 5,
};

// The free camera, for the run; race start puts its position at the viewed bike. Radians: yaw
// within [-pi, pi] (0 looks along +z), pitch within [-pi/2, pi/2]; rates in radians per second.
extern float free_camera_yaw, free_camera_pitch;
extern float free_camera_yaw_rate, free_camera_pitch_rate;
extern float free_camera_speed; // ft/s, -100..100

// The mode fitted to what exists: the viewed slot's bike and kind, and whether a track is loaded.
int camera_fit_mode(int mode);
// The mode after Tab; leaving the editor lifts every bike out of the edited ground.
int camera_tab(int mode);

// The chase camera behind bike: its eye and orientation (as camera_orientation). own: the
// player's bike, at the fixed distance and height and turned toward where it rides.
void chase_camera_pose(const FrameLoop *loop, const Bike *bike, int own, float eye[3],
                       float orientation[9]);
// The orientation looking along (sin yaw cos pitch, sin pitch, cos yaw cos pitch).
void camera_look_orientation(float yaw, float pitch, float orientation[9]);

void chase_camera_view(const FrameLoop *loop);
void free_camera_view(void);
void chase_camera_control(FrameLoop *loop, const float channels[CHANNEL_COUNT]);
void free_camera_control(const FrameLoop *loop, const float channels[CHANNEL_COUNT]);
