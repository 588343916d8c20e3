// The window's input devices: the "cursor" device, whose two axes are the pointer's position in
// the window; one device per game controller, enumerated once when the window opens; and, when
// not only sticks are wanted, the mouse as a device of relative axes and buttons. Also the list
// of absolute-axis names that the controls screen offers.
//
// Controllers come from SDL's joystick interface. SDL hands their changes out as events of its
// own queue, which the window's message pump and every device read route here. A device keeps
// its axis values as state and its button changes as records of a small buffer, stamped with
// SDL's time; reading the device turns each record that changes a button into one of our input
// events. SDL's millisecond clock is mapped onto ours once; a record that would lie ahead of our
// clock is stamped now and the difference is kept as the device's time-stamp adjustment, so
// device stamps never run ahead of window events.
//
// Names: a controller is named by SDL's name without blanks and dots, "#2", "#3" ... for repeats,
// cut so that a button or axis lookup (which reads at most 63 characters of a device name) finds
// it. The "joystick-a-*" and "joystick-b-*" aliases point at the first and second controllers of
// the roll call by those names ("Joystick1" and "Joystick2" when there are fewer).
#include "platform/kova.h"
#include "platform/kova_local.h"

#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const int MAX_DEVICE_AXES = 100;
static const int MAX_DEVICE_BUTTONS = 256; // a device button's code keeps its index in 8 bits
static const int DEVICE_NAME_CHARS = 63;   // what the lookups read of a device name
static const int BUTTON_BUFFER = 25;
static const int MOUSE_BUTTONS = 5;
static const int WHEEL_UNITS = 120; // per notch, as the mouse's wheel axis counts

enum DeviceKind { DEVICE_STICK, DEVICE_MOUSE };

struct ButtonRecord {
    int32_t button;
    int32_t down;
    int64_t sdl_ms; // SDL's clock
};

// A controller or the mouse: the common record first, so the device list holds both.
struct SdlDevice {
    InputDevice base;
    int kind;
    SDL_Joystick *joystick;
    SDL_JoystickID instance;
    int32_t acquired;
    int32_t relative;
    int32_t *axis_values;
    uint8_t *button_states;
    ButtonRecord records[BUTTON_BUFFER];
    int32_t record_count;
    int32_t stamp_adjustment; // ms
    char name[DEVICE_NAME_CHARS + 1];
};

static int s_joystick_started; // the joystick subsystem, kept for the run
static int64_t s_sdl_to_clock_ms;

static int64_t clock_now_ms(void)
{
    int32_t s, us;
    kova_clock(&s, &us);
    return (int64_t)s * 1000 + us / 1000;
}

static int cursor_enable_buttons(InputDevice *)
{
    return 1;
}

static int cursor_open_axes(InputDevice *)
{
    return 1;
}

static void cursor_close_axes(InputDevice *)
{
}

// Client pixels, also outside the window, so a drag past the edge keeps counting.
static int cursor_read_axis(InputDevice *device, int index)
{
    int x, y, window_x = 0, window_y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    if (device->window->window)
        SDL_GetWindowPosition(device->window->window, &window_x, &window_y);
    return index == 0 ? x - window_x : y - window_y;
}

static void cursor_poll(InputDevice *)
{
}

static void cursor_destroy(InputDevice *device)
{
    free(device);
}

int kova_cursor_device_add(PlatformWindow *window)
{
    InputDevice *device = (InputDevice *)calloc(1, sizeof *device);
    if (!device)
        return 0;
    device->name = "cursor";
    device->id = kova_device_id_new(window, device->name);
    device->axis_count = 2;
    device->enable_buttons = cursor_enable_buttons;
    device->open_axes = cursor_open_axes;
    device->close_axes = cursor_close_axes;
    device->read_axis = cursor_read_axis;
    device->poll = cursor_poll;
    device->destroy = cursor_destroy;
    kova_device_add(window, device);
    kova_alias_add("cursor-x", "cursor.axis[0]");
    kova_alias_add("cursor-y", "cursor.axis[1]");
    return 1;
}

static SdlDevice *sdl_device_of(PlatformWindow *window, int kind, SDL_JoystickID instance)
{
    for (InputDevice *d = window->devices; d; d = d->next) {
        if (d->destroy == cursor_destroy)
            continue;
        SdlDevice *s = (SdlDevice *)d;
        if (s->kind == kind && (kind == DEVICE_MOUSE || s->instance == instance))
            return s;
    }
    return nullptr;
}

// Full deflection reads the same both ways.
static int32_t stick_axis_value(int16_t raw)
{
    return raw < -32767 ? -32767 : raw;
}

static void record_button(SdlDevice *device, int32_t button, int32_t down, uint32_t sdl_ms)
{
    if (!device->acquired || button < 0 || button >= device->base.button_count)
        return;
    if (device->record_count == BUTTON_BUFFER)
        return; // a full buffer loses the newest, as a device buffer does
    device->records[device->record_count++] = {button, down, (int64_t)sdl_ms};
}

static int mouse_button_index(uint8_t sdl_button)
{
    switch (sdl_button) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    case SDL_BUTTON_X1:
        return 3;
    case SDL_BUTTON_X2:
        return 4;
    default:
        return -1;
    }
}

void kova_devices_route_event(PlatformWindow *window, const SDL_Event *event)
{
    SdlDevice *d;
    switch (event->type) {
    case SDL_JOYAXISMOTION:
        d = sdl_device_of(window, DEVICE_STICK, event->jaxis.which);
        if (d && d->acquired && event->jaxis.axis < d->base.axis_count)
            d->axis_values[event->jaxis.axis] = stick_axis_value(event->jaxis.value);
        break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        d = sdl_device_of(window, DEVICE_STICK, event->jbutton.which);
        if (d)
            record_button(d, event->jbutton.button, event->jbutton.state == SDL_PRESSED,
                          event->jbutton.timestamp);
        break;
    case SDL_MOUSEMOTION:
        d = sdl_device_of(window, DEVICE_MOUSE, 0);
        if (d && d->acquired) {
            d->axis_values[0] += event->motion.xrel;
            d->axis_values[1] += event->motion.yrel;
        }
        break;
    case SDL_MOUSEWHEEL:
        d = sdl_device_of(window, DEVICE_MOUSE, 0);
        if (d && d->acquired)
            d->axis_values[2] += event->wheel.y * WHEEL_UNITS;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        d = sdl_device_of(window, DEVICE_MOUSE, 0);
        if (d)
            record_button(d, mouse_button_index(event->button.button),
                          event->button.state == SDL_PRESSED, event->button.timestamp);
        break;
    default:
        break;
    }
}

// Takes SDL's waiting controller events out of its queue (the window's pump may not have run).
static void devices_take_sdl_events(PlatformWindow *window)
{
    SDL_JoystickUpdate();
    SDL_Event events[32];
    int n;
    while ((n = SDL_PeepEvents(events, 32, SDL_GETEVENT, SDL_JOYAXISMOTION, SDL_JOYBUTTONUP)) > 0)
        for (int i = 0; i < n; i++)
            kova_devices_route_event(window, &events[i]);
}

// Each buffered record that changes a button becomes an event.
static void sdl_device_read(SdlDevice *device)
{
    PlatformWindow *window = device->base.window;
    if (device->kind == DEVICE_STICK)
        devices_take_sdl_events(window);
    int64_t now = clock_now_ms();
    for (int i = 0; i < device->record_count; i++) {
        const ButtonRecord *r = &device->records[i];
        if ((device->button_states[r->button] != 0) == (r->down != 0))
            continue;
        device->button_states[r->button] = (uint8_t)(r->down ? 0x80 : 0);
        int64_t ms = r->sdl_ms + s_sdl_to_clock_ms - device->stamp_adjustment;
        if (ms > now) {
            device->stamp_adjustment += (int32_t)(ms - now);
            ms = now;
        }
        if (ms < 0)
            ms = 0;
        kova_window_push_event(window, device->base.id | r->button, r->down ? 1 : 0,
                               (int32_t)(ms / 1000), (int32_t)(ms % 1000) * 1000);
    }
    device->record_count = 0;
}

// Starting to listen reads the device's present state, so nothing already held becomes an event.
static void sdl_device_acquire(SdlDevice *device)
{
    if (device->acquired)
        return;
    device->acquired = 1;
    device->record_count = 0;
    if (device->kind != DEVICE_STICK)
        return;
    SDL_JoystickUpdate();
    for (int i = 0; i < device->base.axis_count; i++)
        device->axis_values[i] = stick_axis_value(SDL_JoystickGetAxis(device->joystick, i));
    for (int i = 0; i < device->base.button_count; i++)
        device->button_states[i] = SDL_JoystickGetButton(device->joystick, i) ? 0x80 : 0;
}

static int sdl_enable_buttons(InputDevice *device)
{
    sdl_device_acquire((SdlDevice *)device);
    return 1;
}

static int sdl_open_axes(InputDevice *device)
{
    sdl_device_acquire((SdlDevice *)device);
    return 1;
}

static void sdl_close_axes(InputDevice *device)
{
    if (!device->button_events)
        ((SdlDevice *)device)->acquired = 0;
}

// A relative axis gives the motion since it was last read.
static int sdl_read_axis(InputDevice *device, int index)
{
    SdlDevice *d = (SdlDevice *)device;
    sdl_device_read(d);
    if (index < 0 || index >= device->axis_count)
        return 0;
    int32_t value = d->axis_values[index];
    if (d->relative)
        d->axis_values[index] = 0;
    return value;
}

static void sdl_poll(InputDevice *device)
{
    sdl_device_read((SdlDevice *)device);
}

static void sdl_destroy(InputDevice *device)
{
    SdlDevice *d = (SdlDevice *)device;
    kova_log("Killing %s\n", d->name);
    if (d->stamp_adjustment > 0)
        kova_log("Timestamp adjustment was %d\n", d->stamp_adjustment);
    free(d->axis_values);
    free(d->button_states);
    if (d->joystick)
        SDL_JoystickClose(d->joystick);
    free(d);
}

static int device_name_taken(PlatformWindow *window, const char *name)
{
    for (InputDevice *d = window->devices; d; d = d->next)
        if (strcmp(d->name, name) == 0)
            return 1;
    return 0;
}

// The name without blanks and dots, made unique with "#2", "#3" ..., within what a lookup reads.
static void device_name_make(PlatformWindow *window, const char *instance, char *out)
{
    char stripped[DEVICE_NAME_CHARS + 1];
    int n = 0;
    for (const char *p = instance; *p && n < DEVICE_NAME_CHARS; p++)
        if (*p != ' ' && *p != '\t' && *p != '.')
            stripped[n++] = *p;
    stripped[n] = 0;
    snprintf(out, DEVICE_NAME_CHARS + 1, "%s", stripped);
    for (int k = 2; device_name_taken(window, out) && k < 100000; k++) {
        char suffix[16];
        int suffix_len = snprintf(suffix, sizeof suffix, "#%d", k);
        int keep = n + suffix_len > DEVICE_NAME_CHARS ? DEVICE_NAME_CHARS - suffix_len : n;
        snprintf(out, DEVICE_NAME_CHARS + 1, "%.*s%s", keep, stripped, suffix);
    }
}

static SdlDevice *sdl_device_new(PlatformWindow *window, const char *instance, int kind, int axes,
                                 int buttons)
{
    SdlDevice *d = (SdlDevice *)calloc(1, sizeof *d);
    int32_t *axis_values = (int32_t *)calloc((size_t)(axes > 0 ? axes : 1), sizeof(int32_t));
    uint8_t *button_states = (uint8_t *)calloc((size_t)(buttons > 0 ? buttons : 1), 1);
    if (!d || !axis_values || !button_states) {
        kova_log("Out of memory\n");
        free(d);
        free(axis_values);
        free(button_states);
        return nullptr;
    }
    d->kind = kind;
    d->axis_values = axis_values;
    d->button_states = button_states;
    device_name_make(window, instance, d->name);
    d->base.name = d->name;
    d->base.id = kova_device_id_new(window, d->name);
    d->base.axis_count = axes;
    d->base.button_count = buttons;
    d->base.enable_buttons = sdl_enable_buttons;
    d->base.open_axes = sdl_open_axes;
    d->base.close_axes = sdl_close_axes;
    d->base.read_axis = sdl_read_axis;
    d->base.poll = sdl_poll;
    d->base.destroy = sdl_destroy;
    return d;
}

static void log_axis_modes(int axes, int relative)
{
    for (int i = 0; i < axes; i++)
        kova_log("axis %d is %s\n", i, relative ? "relative" : "absolute");
}

// One controller of the roll call; 0 when memory ran out and the roll call must stop.
static int joystick_device_add(PlatformWindow *window, int index)
{
    const char *instance = SDL_JoystickNameForIndex(index);
    if (!instance)
        instance = "Joystick";
    kova_log("%s (%s)\n", instance, instance);
    SDL_Joystick *joystick = SDL_JoystickOpen(index);
    if (!joystick) {
        kova_log("Can't create \"%s\"\n", instance);
        return 1;
    }
    int axes = SDL_JoystickNumAxes(joystick), buttons = SDL_JoystickNumButtons(joystick);
    if (axes < 0 || buttons < 0) {
        kova_log("Can't get device caps\n");
        SDL_JoystickClose(joystick);
        return 1;
    }
    if (axes == 0 && buttons == 0) {
        kova_log("Ignoring Dunsel device\n");
        SDL_JoystickClose(joystick);
        return 1;
    }
    kova_log("%d axes, %d keys\n", axes, buttons);
    if (axes > MAX_DEVICE_AXES) {
        kova_log("Wow! This thing has a lot of axes!\nThe first ignored axis is called \"%s\"\n",
                 "axis 100");
        axes = MAX_DEVICE_AXES;
    }
    if (buttons > MAX_DEVICE_BUTTONS) {
        kova_log("Wow! This thing has a lot of buttons!\nThe first ignored button is called "
                 "\"%s\"\n",
                 "button 256");
        buttons = MAX_DEVICE_BUTTONS;
    }
    SdlDevice *d = sdl_device_new(window, instance, DEVICE_STICK, axes, buttons);
    if (!d) {
        SDL_JoystickClose(joystick);
        return 0;
    }
    d->joystick = joystick;
    d->instance = SDL_JoystickInstanceID(joystick);
    log_axis_modes(axes, 0);
    for (int i = 0; i < axes; i++) {
        char axis_name[256];
        snprintf(axis_name, sizeof axis_name, "%.200s axis %d", d->name, i);
        kova_log("Adding axis \"%s\"\n", axis_name);
        kova_axis_name_add(window, axis_name);
    }
    kova_device_add(window, &d->base);
    return 1;
}

static int mouse_device_add(PlatformWindow *window)
{
    kova_log("%s (%s)\n", "Mouse", "Mouse");
    SdlDevice *d = sdl_device_new(window, "Mouse", DEVICE_MOUSE, 3, MOUSE_BUTTONS);
    if (!d)
        return 0;
    d->relative = 1;
    kova_log("%d axes, %d keys\n", 3, MOUSE_BUTTONS);
    log_axis_modes(3, 1);
    kova_device_add(window, &d->base);
    return 1;
}

static int joystick_subsystem_start(void)
{
    if (s_joystick_started)
        return 1;
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
        kova_log("Can't open direct input library\n");
        kova_log("%s\n", SDL_GetError());
        return 0;
    }
    SDL_JoystickEventState(SDL_ENABLE);
    s_sdl_to_clock_ms = clock_now_ms() - (int64_t)SDL_GetTicks();
    s_joystick_started = 1;
    return 1;
}

static void joystick_aliases(const char *letter, const char *device)
{
    static const char *const parts[4][2] = {
        {"x", "axis[0]"}, {"y", "axis[1]"}, {"1", "key[0]"}, {"2", "key[1]"}};
    for (const auto &part : parts) {
        char name[32], target[DEVICE_NAME_CHARS + 16];
        snprintf(name, sizeof name, "joystick-%s-%s", letter, part[0]);
        snprintf(target, sizeof target, "%s.%s", device, part[1]);
        kova_alias_add(name, target);
    }
}

int kova_dinput_init(PlatformWindow *window)
{
    if (!kova_option_bool("dinput", 1)) {
        kova_log("DirectInput disabled\n");
        return 0;
    }
    if (!joystick_subsystem_start())
        return 0;
    int sticks_only = kova_option_bool("dinputsticksonly", 1);
    kova_log("DirectInput roll call...\n");
    SDL_JoystickUpdate();
    const char *sticks[2] = {nullptr, nullptr};
    int count = SDL_NumJoysticks();
    for (int i = 0; i < count; i++) {
        if (!joystick_device_add(window, i))
            break;
        SdlDevice *added = (SdlDevice *)window->devices;
        if (added && added->base.destroy == sdl_destroy && added->kind == DEVICE_STICK) {
            if (!sticks[0])
                sticks[0] = kova_intern(added->name);
            else if (!sticks[1])
                sticks[1] = kova_intern(added->name);
        }
    }
    if (!sticks_only)
        mouse_device_add(window);
    kova_log("End of DirectInput roll call\n");

    kova_alias_add("mouse-x", "Mouse.axis[0]");
    kova_alias_add("mouse-y", "Mouse.axis[1]");
    kova_alias_add("mouse-left", "Mouse.key[0]");
    kova_alias_add("mouse-right", "Mouse.key[1]");
    kova_alias_add("mouse-middle", "Mouse.key[2]");
    joystick_aliases("a", sticks[0] ? sticks[0] : "Joystick1");
    joystick_aliases("b", sticks[1] ? sticks[1] : "Joystick2");
    return 1;
}

const char *const *kova_axis_names(PlatformWindow *window)
{
    return window->axis_names;
}

int kova_axis_name_add(PlatformWindow *window, const char *name)
{
    const char *interned = kova_intern(name);
    if (!interned)
        return 0;
    GrowArray *list = &window->axis_name_list;
    const char **names = (const char **)list->items;
    for (int i = 0; i < list->count; i++)
        if (names[i] == interned)
            return 1;
    return kova_grow_array_append(list, &interned);
}
