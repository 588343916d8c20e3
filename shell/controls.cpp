// Control bindings and channels: the twenty bindings resolved at start-up, keys and axes summed
// each tick into the nine channels, the channels fed to the player's bike through its clamping
// setters, and the capture of a new binding for the Customize Controls screen.
//
// A row bound to a key holds the value its last key event gave, so a key pressed and released
// between two frames acts in exactly the ticks its stamps cover; a row bound to an axis is read
// afresh every tick. The capture takes the next named key or button, or the first watched axis
// pushed past half of full scale; axes already off centre when it starts are never chosen, so a
// resting trigger cannot steal the binding.
#include "shell/controls.h"

#include "bike/bike_controls.h"
#include "platform/kova.h"
#include "race/race_start.h"
#include "services/util/memory.h"
#include "services/util/message.h"
#include "services/util/sim_constants.h"
#include "shell/frame_loop.h"
#include "shell/menu.h"
#include "shell/settings.h"

#include <math.h>
#include <stdlib.h>

DrivingControl driving_controls[DRIVING_CONTROL_ROWS + 1] = {
    {&settings.left_key, CHANNEL_STEER, +1.0f, 0.0f},
    {&settings.right_key, CHANNEL_STEER, -1.0f, 0.0f},
    {&settings.throttle_key, CHANNEL_THROTTLE, +1.0f, 0.0f},
    {&settings.front_brake_key, CHANNEL_FRONT_BRAKE, +1.0f, 0.0f},
    {&settings.rear_brake_key, CHANNEL_REAR_BRAKE, +1.0f, 0.0f},
    {&settings.upshift_key, CHANNEL_SHIFT, +1.0f, 0.0f},
    {&settings.downshift_key, CHANNEL_SHIFT, -1.0f, 0.0f},
    {&settings.clutch_key, CHANNEL_CLUTCH, +1.0f, 0.0f},
    {&settings.dab_key, CHANNEL_DAB, +1.0f, 0.0f},
    {&settings.back_up_key, CHANNEL_BACK_UP, +1.0f, 0.0f},
    {&settings.lean_forward_key, CHANNEL_LEAN, -1.0f, 0.0f},
    {&settings.lean_backward_key, CHANNEL_LEAN, +1.0f, 0.0f},
    {nullptr, 0, 0.0f, 0.0f},
};

SettingBinding *capture_binding;

static void capture_end(void);

static const float AXIS_FULL_SCALE = 32768.0f;
static const int AXIS_CENTRED_MAX = 16384; // a reading at most this far out counts as centred
static const float AXIS_DEAD_ZONE = 0.0625f; // each end of a captured axis's range

// The bindings outside the table, in the order start-up resolves them; the first six have their
// axes closed at exit, Chat and Screenshot keep theirs.
static SettingBinding *const other_bindings[] = {
    &settings.pause_key, &settings.step_key,    &settings.rewind_key,  &settings.skip_key,
    &settings.next_key,  &settings.prev_key,    &settings.console_key, &settings.screenshot_key,
};
enum { OTHER_BINDINGS_CLOSED = 6 };

static void binding_open(PlatformWindow *window, SettingBinding *binding)
{
    if (binding->key_name) {
        int32_t code = binding->key_code;
        if (kova_button_lookup(window, &code, binding->key_name))
            binding->key_code = code;
    } else if (binding->axis_name) {
        binding->axis = kova_axis_open(window, binding->axis_name);
    }
}

void controls_open_all(PlatformWindow *window)
{
    for (DrivingControl *row = driving_controls; row->binding; row++) {
        binding_open(window, row->binding);
        row->value = 0.0f;
    }
    for (SettingBinding *binding : other_bindings)
        binding_open(window, binding);
}

static void binding_close_axis(SettingBinding *binding)
{
    if (binding->axis)
        kova_axis_close(binding->axis);
    binding->axis = nullptr;
}

void controls_close_axes(void)
{
    if (capture_binding)
        capture_end();
    for (int i = 0; i < OTHER_BINDINGS_CLOSED; i++)
        binding_close_axis(other_bindings[i]);
    for (DrivingControl *row = driving_controls; row->binding; row++)
        binding_close_axis(row->binding);
}

void controls_key_event(DrivingControl *rows, int code, int down)
{
    for (DrivingControl *row = rows; row->binding; row++)
        if (row->binding->key_code == code)
            row->value = down ? 1.0f : 0.0f;
}

static float clamp01(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; // NaN gives 0
}

void controls_sum(DrivingControl *rows, float channels[CHANNEL_COUNT])
{
    for (DrivingControl *row = rows; row->binding; row++) {
        const SettingBinding *binding = row->binding;
        if (!binding->axis)
            continue;
        float width = binding->axis_max - binding->axis_min;
        // A range with equal ends would divide by zero: such a binding reads as unbound.
        if (width == 0.0f) {
            row->value = 0.0f;
            continue;
        }
        float v = (float)kova_axis_read(binding->axis) / AXIS_FULL_SCALE;
        row->value = clamp01((v - binding->axis_min) / width);
    }
    for (const DrivingControl *row = rows; row->binding; row++)
        channels[row->channel] += row->scale * row->value;
}

static const float CLUTCH_FULL_LEVER = 7.0f / 8.0f; // pulled this far, the clutch is out
static const float CLUTCH_ENGAGE_RATE = 4.0f;       // engagement per second on release

static float sticky_dab(float input)
{
    if (settings.sticky_dab.index != 1)
        return input;
    FrameLoop *loop = &frame_loop;
    if (loop->sticky_dab_last < 0.5f && input >= 0.5f)
        loop->sticky_dab_state = !loop->sticky_dab_state;
    loop->sticky_dab_last = input;
    return loop->sticky_dab_state ? 1.0f : 0.0f;
}

void controls_feed_bike(const float channels[CHANNEL_COUNT], Bike *bike)
{
    if (time_trial && channels[CHANNEL_BACK_UP] > 0.5f && settings.time_trial_abort.index == 1)
        race_place_practice_bike();
    if (!bike || rider_kinds[viewed_slot] != SLOT_PLAYER)
        return;
    float steer = channels[CHANNEL_STEER];
    bike_set_steer(bike, settings.reverse_steering.index == 1 ? -steer : steer);
    bike_set_front_brake(bike, channels[CHANNEL_FRONT_BRAKE]);
    bike_set_rear_brake(bike, channels[CHANNEL_REAR_BRAKE]);
    bike_set_throttle(bike, channels[CHANNEL_THROTTLE]);
    bike_set_dab(bike, sticky_dab(channels[CHANNEL_DAB]));
    bike_set_back_up(bike, channels[CHANNEL_BACK_UP]);
    bike_set_lean(bike, channels[CHANNEL_LEAN]);

    // Pulling the lever acts at once; letting it go engages gradually.
    float target = clamp01(1.0f - channels[CHANNEL_CLUTCH] / CLUTCH_FULL_LEVER);
    float engaged = bike_clutch(bike);
    bike_set_clutch(bike, target <= engaged
                              ? target
                              : engaged + CLUTCH_ENGAGE_RATE * (float)PHYSICS_TICK);

    // Every tick: the bike changes gear only when the request changes, so a held key shifts once.
    float shift = channels[CHANNEL_SHIFT];
    bike_shift(bike, shift > 0.5f ? 1 : (shift < -0.5f ? -1 : 0));
}

// The capture's watch, cleared when the capture ends.
static const char *const *s_watched_axis_names; // the platform's list
static InputAxis **s_watched_axes; // one per name, null when not opened or not centred
static int s_watched_count;

static void capture_end(void)
{
    for (int i = 0; i < s_watched_count; i++)
        kova_axis_close(s_watched_axes[i]);
    free(s_watched_axes);
    s_watched_axes = nullptr;
    s_watched_count = 0;
    s_watched_axis_names = nullptr;
    capture_binding = nullptr;
    if (debug_level > 0)
        kova_log("Done watching pots\n");
}

void menu_capture_control(SettingBinding *binding)
{
    if (capture_binding)
        capture_end();
    capture_binding = binding;
    s_watched_axis_names = main_window ? kova_axis_names(main_window) : nullptr;
    if (debug_level > 0)
        kova_log("Watching pots\n");
    int count = 0;
    while (s_watched_axis_names && s_watched_axis_names[count])
        count++;
    if (count == 0)
        return;
    s_watched_axes = (InputAxis **)mem_alloc((size_t)count * sizeof *s_watched_axes);
    s_watched_count = count;
    for (int i = 0; i < count; i++) {
        const char *name = s_watched_axis_names[i];
        InputAxis *axis = kova_axis_open(main_window, name);
        int reading = axis ? kova_axis_read(axis) : 0;
        if (reading > AXIS_CENTRED_MAX || reading < -AXIS_CENTRED_MAX) {
            if (debug_level > 0)
                kova_log("\t%s Ignored (not centered)\n", name);
            kova_axis_close(axis);
            axis = nullptr;
        } else if (debug_level > 0) {
            kova_log("\t%s %s\n", name, axis ? "Ok" : "Failed");
        }
        s_watched_axes[i] = axis;
    }
}

void capture_key_event(int code)
{
    SettingBinding *binding = capture_binding;
    if (!binding)
        return;
    if (code != menu_keys.esc) {
        const char *name = kova_button_name(main_window, code);
        if (!name)
            return; // no name to store: keep waiting
        binding_close_axis(binding);
        binding->key_name = name;
        binding->key_code = code;
        binding->axis_name = nullptr;
    }
    capture_end();
}

void capture_watch_axes(void)
{
    SettingBinding *binding = capture_binding;
    int chosen = -1;
    float best = 0.0f;
    for (int i = 0; i < s_watched_count; i++) {
        if (!s_watched_axes[i])
            continue;
        float v = (float)kova_axis_read(s_watched_axes[i]) / AXIS_FULL_SCALE;
        if (chosen < 0 || fabsf(v) > fabsf(best)) {
            chosen = i;
            best = v;
        }
    }
    if (!binding || chosen < 0 || fabsf(best) <= 0.5f)
        return;
    binding_close_axis(binding);
    binding->key_name = nullptr;
    binding->key_code = 0;
    binding->axis_name = mem_intern_string(s_watched_axis_names[chosen]);
    binding->axis = s_watched_axes[chosen];
    s_watched_axes[chosen] = nullptr; // stays open as the binding's
    binding->axis_min = best > 0 ? AXIS_DEAD_ZONE : -AXIS_DEAD_ZONE;
    binding->axis_max = best > 0 ? 1.0f - AXIS_DEAD_ZONE : -(1.0f - AXIS_DEAD_ZONE);
    capture_end();
}
