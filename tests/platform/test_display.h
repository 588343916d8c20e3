// Displays for the window tests: the one given, or a virtual X server of this test's own.
#pragma once

// Makes sure DISPLAY names a display: the one already set, else a private virtual one.
int test_display_any(void);

// Points DISPLAY at a virtual X server that only this process uses, so input sent to the
// focused window cannot reach another test's window. 0 when no virtual server can start.
int test_display_private(void);

// Ends the private virtual server, as a display that goes away under its clients; the next
// test_display_private starts another.
void test_display_private_stop(void);

// A second virtual X server of this process's own, for a second program whose keys must not
// reach the first; its display name, null when none can start. DISPLAY is left as it was.
const char *test_display_second(void);

// Runs a shell command against the current display; its exit status.
int test_display_run(const char *command);
