// Allocation that stops the program when memory runs out, heap sort, and the pool of shared strings.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct GrowArray;
struct PlatformWindow;
struct AudioDevice;

// Set by start-up; the out-of-memory stop closes them before it shows its box.
extern PlatformWindow *main_window;
extern AudioDevice *audio_device;

// Never returns null: out of memory closes audio and the window, says so and exits with 1.
void *mem_alloc(size_t size);
[[noreturn]] void mem_stop(void);

// Makes a growable array's first block of 16 elements (out of memory: the stop).
void mem_grow_array_create(GrowArray *array, int32_t element_size);

// compare returns a positive value when its first element belongs after the second. Not stable.
void mem_heap_sort(void *base, size_t count, size_t element_size,
                   int (*compare)(const void *, const void *));

// The one shared copy of text; never changed or freed.
const char *mem_intern_string(const char *text);
