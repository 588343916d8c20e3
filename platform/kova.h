// KOVA: the game's own platform library. Everything the game needs of the operating system
// (log file, options, clock, locks, window, input, audio, message box) is reached through here.
#pragma once

#include <stdint.h>

#if defined(__GNUC__)
#define KOVA_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define KOVA_PRINTF(f, a)
#endif

// A growable array: the owner makes the first block of 16 elements; append doubles it when full.
struct GrowArray {
    void *items;
    int32_t capacity;     // elements
    int32_t count;        // elements in use
    int32_t element_size; // bytes
};

struct KovaMutex;

// Base: log, options, errors, clock, sleep, mutexes, arrays, message box.

// The very first message may be "KOVA_LOGFILE=<path>" to name the log; the environment variable
// of that name wins over it. Without either, nothing is logged in this run.
void kova_log(const char *format, ...) KOVA_PRINTF(1, 2);
// kova_log of a naming message "KOVA_LOGFILE=path" built at run time: a path, never a format.
void kova_log_naming(const char *naming);
void kova_error(const char *text); // keeps the pointer: pass a literal
const char *kova_last_error(void);

// Options come from "KOVA_OPTIONS" as [name:value] entries, read once per run.
int kova_option_bool(const char *name, int default_value);
int kova_option_int(const char *name, int default_value);

// Time since the process started, in whole seconds and microseconds (millisecond steps).
int kova_clock(int32_t *seconds, int32_t *microseconds);
void kova_sleep(int32_t seconds, int32_t microseconds);

KovaMutex *kova_mutex_new(void);
int kova_mutex_lock(KovaMutex *mutex);
void kova_mutex_unlock(KovaMutex *mutex);
void kova_mutex_free(KovaMutex *mutex);

// Appends a copy of element, or a zeroed slot when element is null. 0 when the array cannot
// grow; the element is then dropped and the array is unchanged.
int kova_grow_array_append(GrowArray *array, const void *element);

// Shows a modal box with an OK button; the title and text also go to standard error.
int kova_message_box(const char *title, const char *format, ...) KOVA_PRINTF(2, 3);

// Window and OpenGL context.

struct PlatformWindow;

// What frame begin hands out; a GL window has no pixels, the game reads width and height.
struct WindowFrame {
    void *pixels;
    int32_t width;
    int32_t height;
    int32_t bytes_per_row;
    int32_t reserved;
};

// One display mode; the mode list ends with a row of zeros.
struct DisplayMode {
    int32_t width;
    int32_t height;
    int32_t bits_per_pixel;
};

// Open flags: the low byte is the colour depth in bits.
#define KOVA_WINDOW_FULLSCREEN 0x200

// Run when the connection to the display breaks, in place of the window's shut-down: it may do
// only what needs no window. The process then ends with status 1.
void kova_set_display_lost_hook(void (*hook)(void));

// The window with its GL context current on the calling thread, or null. Width or height 0
// asks for the desktop size.
PlatformWindow *kova_gl_window_open(const char *title, int32_t client_width, int32_t client_height,
                                    int32_t flags, int32_t alpha_bits, int32_t depth_bits,
                                    int32_t stencil_bits, int32_t accumulation_bits);
void kova_gl_window_close(PlatformWindow *window);
// A frame to draw, with the frame lock held; null when nothing may be drawn this time.
WindowFrame *kova_gl_begin_frame(PlatformWindow *window);
// Shows the frame and releases the frame lock; 0 when the window is gone.
int kova_gl_end_frame(PlatformWindow *window);
// 1 once the run was asked to stop (SIGINT, SIGTERM) while a window is open: the next frame
// end fails.
int kova_stop_requested(void);
const DisplayMode *kova_display_modes(void);
// 1 when a GL context is current on the calling thread; without one nothing may call GL.
int kova_gl_context_current(void);
// The address of a GL entry point by name, or null. A non-null address does not mean the
// driver implements it: only its extension in the driver's list says so.
void *kova_gl_proc_address(const char *name);
// Switches between full screen and windowed at the next event fetch; always 1.
int kova_window_set_mode(PlatformWindow *window, int32_t width, int32_t height, int32_t flags);

// Input events and named controls.

// Event codes: characters 0x00..0xff (press only), keys KOVA_KEY_BASE + scan code (+0x100 for
// extended keys), the window's mouse buttons, and device buttons (device id OR button number).
#define KOVA_EVENT_CLOSE 0xDEAD
#define KOVA_KEY_BASE 0x1000
#define KOVA_MOUSE_LEFT 0x2000
#define KOVA_MOUSE_MIDDLE 0x2001
#define KOVA_MOUSE_RIGHT 0x2002

// Stamps share the time base of kova_clock.
struct InputEvent {
    int32_t code;
    int32_t down; // 1 press, 0 release
    int32_t seconds;
    int32_t microseconds;
};

// An input device on a window's list. Device kinds extend the record with fields of their own.
struct InputDevice {
    InputDevice *next;
    PlatformWindow *window;
    const char *name;
    int32_t id;          // bits 16..30, never 0
    int32_t open_axis_count; // open InputAxis handles
    int32_t button_events; // set once a button of the device has been looked up
    int32_t button_count;
    int32_t axis_count;
    int (*enable_buttons)(InputDevice *device);
    int (*open_axes)(InputDevice *device);
    void (*close_axes)(InputDevice *device);
    int (*read_axis)(InputDevice *device, int index);
    void (*poll)(InputDevice *device);
    void (*destroy)(InputDevice *device);
};

struct InputAxis {
    InputDevice *device;
    int32_t index;
};

// The oldest event when its stamp is not later than the deadline.
int kova_event_next_due(PlatformWindow *window, int32_t *code, int32_t *down,
                        int32_t deadline_seconds, int32_t deadline_microseconds);
int kova_event_next_stamped(PlatformWindow *window, int32_t *code, int32_t *down,
                            int32_t *seconds, int32_t *microseconds);
int kova_event_next(PlatformWindow *window, int32_t *code, int32_t *down);

// Names: keys ("Up", "Num 8", "0x7f"), "Close", "Mouse Left", device buttons ("Pad.key[3]" or
// "Pad button 3") and aliases. Names match loosely: case, and blank against "_", do not matter.
int kova_button_lookup(PlatformWindow *window, int32_t *code, const char *name);
const char *kova_button_name(PlatformWindow *window, int32_t code);
InputAxis *kova_axis_open(PlatformWindow *window, const char *name);
int kova_axis_read(InputAxis *axis);
void kova_axis_close(InputAxis *axis);
int kova_alias_add(const char *name, const char *target);
const char *kova_alias_resolve(const char *name);
// The one shared copy of a text, kept for the run; null when memory runs out.
const char *kova_intern(const char *text);
InputDevice **kova_window_devices(PlatformWindow *window);
int32_t kova_device_id_new(PlatformWindow *window, const char *name);
int kova_device_add(PlatformWindow *window, InputDevice *device);

// Input devices.

int kova_cursor_device_add(PlatformWindow *window);
// Game controllers; 0 when none were enumerated.
int kova_dinput_init(PlatformWindow *window);
// The NULL-terminated names of the window's absolute axes.
const char *const *kova_axis_names(PlatformWindow *window);
int kova_axis_name_add(PlatformWindow *window, const char *name);

// Audio.

struct AudioDevice;
struct AudioVoice;

// None when no driver could be opened; the game then runs silent.
AudioDevice *kova_audio_open(PlatformWindow *window);
// Mixes into memory on request, frames_per_block stereo frames per kova_audio_mix_block.
AudioDevice *kova_audio_open_readback(PlatformWindow *window, int32_t rate, int32_t frames_per_block);
void kova_audio_close(AudioDevice *device);
int kova_audio_update(AudioDevice *device); // 1
// One mixed block of 8-bit unsigned stereo frames (readback only), else null.
const uint8_t *kova_audio_mix_block(AudioDevice *device);

// Voices play 8-bit unsigned mono samples (128 = silence). Without an open device every
// operation does nothing and gives 0 or none.
// A stopped voice holding a copy of data, resampled from rate (0: the device's own) to the
// device's; none for no data or out of memory.
AudioVoice *kova_voice_new(AudioDevice *device, int32_t length, const uint8_t *data, int32_t rate);
AudioVoice *kova_voice_clone(AudioVoice *voice); // stopped, sharing the sample
void kova_voice_free(AudioVoice *voice);         // stops it first
int kova_voice_play(AudioVoice *voice);          // from the start, restarting a playing voice
int kova_voice_stop(AudioVoice *voice);
int kova_voice_set_rate(AudioVoice *voice, int32_t rate); // samples per second
int kova_voice_set_volume(AudioVoice *voice, int32_t volume); // linear, 0..0x7fff
int kova_voice_set_pan(AudioVoice *voice, int32_t pan); // -0x8000 left .. 0 centre .. 0x7fff right
int kova_voice_set_loop(AudioVoice *voice, int32_t loop);
// The play position in bytes from the start of the sample; 0 when not playing.
int32_t kova_voice_position(AudioVoice *voice);
// Writes into the sample as a ring from position on (any integer, taken modulo the length) while
// the voice plays; of a write longer than the sample only its last sample-length bytes land.
int kova_voice_write(AudioVoice *voice, int32_t length, const uint8_t *data, int32_t position);
