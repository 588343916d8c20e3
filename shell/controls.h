// Control bindings and channels: the twenty named controls, the driving-control table and the
// nine channels each tick sums from them.
#pragma once

#include "shell/widgets.h"

struct Bike;
struct PlatformWindow;

enum ControlChannel {
    CHANNEL_STEER = 0, // Left +1, Right -1
    CHANNEL_THROTTLE = 1,
    CHANNEL_FRONT_BRAKE = 2,
    CHANNEL_REAR_BRAKE = 3,
    CHANNEL_SHIFT = 4, // Upshift +1, Downshift -1
    CHANNEL_CLUTCH = 5,
    CHANNEL_DAB = 6,
    CHANNEL_BACK_UP = 7,
    CHANNEL_LEAN = 8, // Lean Forward -1, Lean Backward +1
    CHANNEL_COUNT = 9,
};

struct DrivingControl {
    SettingBinding *binding; // null ends the table
    int channel;
    float scale; // +1 or -1
    float value; // the row's current input, 0..1
};

enum { DRIVING_CONTROL_ROWS = 12 };

// Twelve rows and the null row; the frame loop keeps a copy that points at the same bindings.
extern DrivingControl driving_controls[DRIVING_CONTROL_ROWS + 1];

extern SettingBinding *capture_binding; // being captured by the controls screen, else null

// Start-up: each binding's key code by its name, or its axis opened. Shut-down closes the axes
// of the driving rows and of Pause, Step, Rewind, Skip, Next Bike and Previous Bike.
void controls_open_all(PlatformWindow *window);
void controls_close_axes(void);

// Every row bound to code takes 1 when down, 0 when up.
void controls_key_event(DrivingControl *rows, int code, int down);
// Once per tick after its events: rows with an open axis read it through their range (a range
// with equal ends reads 0), then every row adds scale x value to its channel. The caller zeroes
// the channels.
void controls_sum(DrivingControl *rows, float channels[CHANNEL_COUNT]);
// The channels to the player's bike through its setters, when the viewed slot is the player's:
// steering (reversed by "Reversed Steering"), brakes, throttle, sit/dab (a toggle with "Sticky
// Sit/Dab", its state kept in frame_loop), back up, lean, the clutch ramp and one shift per
// press. Backing up in a time trial first restarts the attempt when the setting allows.
void controls_feed_bike(const float channels[CHANNEL_COUNT], Bike *bike);

// Waits for a new binding: the next key or button press (capture_key_event, Esc cancels), or a
// watched axis moved past half of full scale (capture_watch_axes, once per tick).
void menu_capture_control(SettingBinding *binding);
void capture_key_event(int code);
void capture_watch_axes(void);
