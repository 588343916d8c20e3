// The race clock: simulated ticks since the race started, read by everything that ticks.
#pragma once

extern int current_tick; // race clock, 0 at the start (38400 in a time trial); set by race start
