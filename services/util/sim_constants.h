// The simulation's shared constants: the fixed tick, the rider slots and gravity.
#pragma once

inline constexpr double PHYSICS_TICK = 1.0 / 128.0; // seconds; every simulated clock counts these
inline constexpr double GRAVITY = 32.0;             // ft/s², along -y

enum {
    MAX_RIDERS = 40, // rider slots and starting gates; 40 also means no slot at all
};
