// Seams for the platform tests only; the game never includes this.
#pragma once

#include <stdint.h>

// Forgets the log file, the options text and the last error, as at process start.
void kova_base_reset(void);

// The log's time stamp for a given clock reading.
void kova_log_stamp(char *out, int size, int32_t seconds, int32_t microseconds);
