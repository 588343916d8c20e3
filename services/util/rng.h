// Random numbers: MT19937 for the game's own draws, and a small 15-bit generator for the places
// that want a classic C run-time rand (0..32767).
#pragma once

#include <stdint.h>

enum { RAND15_MAX = 32767 };

void rng_seed(uint32_t seed);
uint32_t rng_next(void);

void rand15_seed(uint32_t seed);
int rand15(void); // 0..RAND15_MAX
