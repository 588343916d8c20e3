// The console: the message log above one editable command line, its history, and the commands
// and chat that Enter sends.
#pragma once

#include <stdint.h>

enum {
    CONSOLE_HISTORY_LINES = 100,
    CONSOLE_HISTORY_LINE_SIZE = 120,
    CONSOLE_SCROLL_MAX = 950,
    CONSOLE_LOG_ROWS = 50, // message-log rows the console shows
};

// Line 0 is the line being typed, lines 1 and up earlier lines, newest first. For the run.
extern char console_history[CONSOLE_HISTORY_LINES][CONSOLE_HISTORY_LINE_SIZE];
extern int console_history_count;  // used lines, 1..100
extern int console_history_cursor; // the line being edited, 0 for a new line
extern int console_scroll;         // lines the log view is scrolled back, 0..950

// A press while the console is open.
void console_key(int32_t code);

// The message-log line that row (0 at the top) of the console shows.
int console_log_line(int row);

// Empty history, no scroll and an empty command line, as at start-up.
void console_reset(void);
