// Seams for the platform tests only; the game never includes this.
#pragma once

#include <stdint.h>

// Forgets the log file, the options text and the last error, as at process start.
void kova_base_reset(void);

// The log's time stamp for a given clock reading.
void kova_log_stamp(char *out, int size, int32_t seconds, int32_t microseconds);

struct DisplayMode;
struct PlatformWindow;

// The listed mode with the smallest width + height that holds width x height; 0 when none does.
int kova_display_mode_choose(const DisplayMode *list, int32_t width, int32_t height,
                             DisplayMode *chosen);

// Puts an event with a given stamp into the window's queue, as the window's messages do.
void kova_window_push_event(PlatformWindow *window, int32_t code, int32_t down, int32_t seconds,
                            int32_t microseconds);

// A window record with its input devices (the roll call included) but no system window.
PlatformWindow *kova_test_window_new(void);
void kova_test_window_free(PlatformWindow *window);
// Forgets every alias, as at process start.
void kova_aliases_reset(void);

// DirectSound's level rule: a linear level 0..0x7fff in hundredths of a decibel, and the volume
// and pan values a buffer gets for a voice's volume and pan.
int32_t kova_dsound_db_from_level(int32_t level);
void kova_dsound_volume_pan(int32_t volume, int32_t pan, int32_t *volume_value, int32_t *pan_value);

// Writes length bytes into a ring of ring_length bytes from position on (taken modulo the length,
// never negative), wrapping; of a longer write only its last ring_length bytes land, where they
// would have. 0 for a negative length or an empty ring.
int kova_ring_write(uint8_t *ring, int32_t ring_length, const uint8_t *data, int32_t length,
                    int32_t position);
