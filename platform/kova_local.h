// What the window, input and device files of the platform share; nothing outside platform/ and
// its tests includes it.
#pragma once

#include "platform/kova.h"

struct SDL_Window;
struct SDL_Cursor;
union SDL_Event;

static const int KOVA_QUEUE_SIZE = 256;
static const int32_t KOVA_RELEASE_BIT = (int32_t)0x80000000u;

// A ring of events kept in stamp order; slot (head + k) % size holds the k-th oldest.
struct InputEventQueue {
    int32_t head;
    int32_t count;
    int32_t code[KOVA_QUEUE_SIZE]; // bit 31 set for a release
    int32_t seconds[KOVA_QUEUE_SIZE];
    int32_t microseconds[KOVA_QUEUE_SIZE];
};

// Window flags.
static const int KOVA_FLAG_RESIZABLE_GL = 2;
static const int KOVA_FLAG_FULLSCREEN = 8;

// A mode switch asked for by kova_window_set_mode, carried out by the next message pump.
struct ModeRequest {
    int32_t pending;
    int32_t fullscreen;
    int32_t width;
    int32_t height;
};

struct PlatformWindow {
    SDL_Window *window;
    SDL_Cursor *cursor;
    WindowFrame frame;
    int32_t client_width;
    int32_t client_height;
    int32_t colour_bits;
    int32_t mode_width; // full-screen mode, 0 until one is set
    int32_t mode_height;
    const char *title;
    KovaMutex *frame_mutex;
    InputDevice *devices; // newest first
    GrowArray axis_name_list; // only while the devices are enumerated during open
    const char **axis_names;
    KovaMutex *event_mutex;
    InputEventQueue queue;
    int32_t close_flag;
    int32_t busy;
    uint8_t flags;
    void *gl_context;
    ModeRequest mode_request;
    char title_text[1];
};

void kova_pump_messages(PlatformWindow *window);

// The audio options as the drivers take them at open; kova_option_int gives any number.
enum {
    KOVA_SOUND_CHANNELS_MAX = 256, // voice sides mixed audibly per block; 0 mixes none
    KOVA_SOUND_RATE_MIN = 4000,    // Hz; a block is rate / 64 frames
    KOVA_SOUND_RATE_MAX = 192000,
};
int32_t kova_sound_channels_option(void);    // "sound-channels", 16, in 0..256
int32_t kova_sound_rate_option(void);        // "sound-rate", 22050, in 4000..192000 Hz
int32_t kova_sound_mixahead_fragments(void); // "sound-mixahead", 125 ms, as 1..32 fragments

void kova_queue_push(InputEventQueue *queue, int32_t code, int32_t down, int32_t seconds,
                     int32_t microseconds);
void kova_window_push_event(PlatformWindow *window, int32_t code, int32_t down, int32_t seconds,
                            int32_t microseconds);
void kova_window_push_event_now(PlatformWindow *window, int32_t code, int32_t down);
void kova_devices_poll(PlatformWindow *window);
void kova_devices_close_all(PlatformWindow *window);
// Controller and mouse-device changes from SDL's queue, wherever they were taken out of it.
void kova_devices_route_event(PlatformWindow *window, const SDL_Event *event);
