// Posting messages: every message goes to the log file and to the ring that the HUD and console show.
#pragma once

#include <stdint.h>

enum {
    MESSAGE_LOG_LINES = 1000,
    MESSAGE_LINE_SIZE = 128, // 127 characters and a NUL
    MESSAGE_SHOWN_MAX = 5,
};

struct MessageLog {
    char lines[MESSAGE_LOG_LINES][MESSAGE_LINE_SIZE];
    int32_t next;   // line the next message goes to, wrapping
    int32_t shown;  // newest lines shown over the game, 0..5
    double expiry;  // game_clock time when the newest message stops being new
};

extern MessageLog message_log; // cleared at start-up
extern double game_clock;      // seconds, advanced by each frame's time
extern int debug_level;        // 0, 1 with --debug, 2 with --super-debug

void msg_print(const char *text);
// msg_print of a formatted text (up to 2047 characters).
void msg_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
