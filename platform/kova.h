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

void kova_gl_window_close(PlatformWindow *window);

// Audio.

struct AudioDevice;

void kova_audio_close(AudioDevice *device);
