// Every test of a shell program starts from the settings, lists and sizes the game starts with.
#pragma once

// Puts back the settings records (with their texts), the track choice, the console line, the
// window size, the render parameters, the overlay switches, the server history, the options,
// the line-up, the cameras and the menus' screens, pages and lists as they were when the tests
// began. Linked into a
// test program, it runs before each test by itself; tests may call it to start over mid-way.
void shell_state_restore(void);
