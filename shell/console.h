// The console: the message log above one editable command line.
#pragma once

#include <stdint.h>

// A press while the console is open.
void console_key(int32_t code);
