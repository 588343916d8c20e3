// Control bindings and channels. Built so far: the driving-control table, resolving the bindings
// at start-up, closing their axes at exit and the key events of the rows. Summing the axes into
// the channels, feeding the bike and capturing a new binding come with the bike's controls and
// the controls screen; until then they do nothing.
#include "shell/controls.h"

#include "platform/kova.h"
#include "shell/settings.h"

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

void controls_sum(DrivingControl *rows, float channels[CHANNEL_COUNT])
{
    (void)rows;
    (void)channels;
}

void controls_feed_bike(const float channels[CHANNEL_COUNT], Bike *bike)
{
    (void)channels;
    (void)bike;
}

void capture_key_event(int code)
{
    (void)code;
}

void capture_watch_axes(void)
{
}
