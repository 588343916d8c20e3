// Start-up and shut-down: main's fixed order of bringing every subsystem up, the render
// parameters taken from the graphics settings, and the orderly shut-down that saves the settings.
#pragma once

#include "services/util/sim_constants.h"

extern int race_lineup[MAX_RIDERS]; // the GateChoice of each gate handed to race_start
extern int current_video_mode;      // the "Video Mode" entry the window was opened with
extern int fbo_detected;            // what the driver offered, before the settings masked it
extern int shaders_detected;

// The render parameters from the graphics settings, in single precision, truncating.
void render_params_from_settings(void);

// The choice of gate i moves to gate i + places, wrapping; negative places turn the other way.
void race_lineup_rotate(int lineup[MAX_RIDERS], int places);

// Points the lower layers' hooks at the shell and the editor: the loading screen, and with the
// editor enabled its per-track state. After the options are read.
void shell_set_hooks(void);

// The whole run: start-up, the frame loop, shut-down. The exit status.
int shell_main(int argc, char **argv);
