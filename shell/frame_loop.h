// The frame loop: draws a frame when the window gives one, then runs as many fixed ticks of
// PHYSICS_TICK as the real time since the previous frame covers, each taking the input events
// due by its own deadline.
#pragma once

#include "shell/controls.h"

#include <stdint.h>

struct Bike;
struct InputAxis;
struct Stream;
struct FrameLoop;

// What the loop needs of the outside world: the platform's in the game, a scripted one in tests.
struct FrameLoopIo {
    double (*now)(void); // seconds on the clock's base, which event stamps share
    void (*sleep)(double seconds);
    // The oldest event stamped no later than the deadline / the oldest event; 0 when none.
    int (*next_due)(int32_t *code, int32_t *down, int32_t seconds, int32_t microseconds);
    int (*next)(int32_t *code, int32_t *down);
    // Null in the game; called in every tick once its events are handled.
    void (*tick_events_done)(const FrameLoop *loop);
};

extern const FrameLoopIo frame_loop_platform_io;

struct FrameLoop {
    int camera_mode;
    int paused;
    int screenshot_wanted; // the Screenshot key was pressed: taken at the end of the next frame
    int menu_mouse_down; // the menu mouse button, from its last event
    double previous_clock; // clock seconds at the previous frame's measurement
    double target_time;    // simulated seconds the ticks must reach: the sum of frame times
    double sim_time;       // simulated seconds run, PHYSICS_TICK per tick
    Stream *audio_capture_file;
    InputAxis *cursor_axis_x, *cursor_axis_y;
    DrivingControl controls[DRIVING_CONTROL_ROWS + 1]; // the loop's copy of driving_controls
    float chase_yaw, chase_distance, chase_height;      // the chase camera for other bikes
    int last_cursor_x, last_cursor_y; // at the last menu hover test
    int sticky_dab_state;
    float sticky_dab_last;
    int own_bike_viewed; // decided once per frame
    int editor_has_input; // the editor camera with no menu open, as of the last event or tick
    Bike *viewed_bike;
    float channels[CHANNEL_COUNT]; // the current tick's
    const FrameLoopIo *io;
};

extern FrameLoop frame_loop; // the game's one loop

extern int cursor_x, cursor_y; // window pixels
extern int window_width, window_height;
extern double frame_time_min, frame_time_max; // since the overlay last showed them
extern int spy_mode; // Previous and Next Bike may leave the own bike

// The loop's state at the end of start-up; controls copied from driving_controls.
void frame_loop_init(FrameLoop *loop, const FrameLoopIo *io);
// One frame; 0 when the loop must end (quit, or the window gone).
int frame_loop_frame(FrameLoop *loop);
void frame_loop_run(FrameLoop *loop);

// The time this frame stands for, pacing the loop by sleeping; now gets the frame's clock reading.
double frame_time_measure(FrameLoop *loop, double *now);
// One input event; tick_screen is the menu screen remembered for the current tick.
void frame_loop_event(FrameLoop *loop, int32_t code, int32_t down, int *tick_screen);
