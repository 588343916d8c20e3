// The window's input devices: the "cursor" device, whose two axes are the pointer's position in
// the window, and the list of absolute-axis names that the controls screen offers.
#include "platform/kova.h"
#include "platform/kova_local.h"

#include <SDL.h>
#include <stdlib.h>
#include <string.h>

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

// Game controllers come later; until then the window has the keyboard, the mouse and the cursor.
int kova_dinput_init(PlatformWindow *window)
{
    (void)window;
    return 0;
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
