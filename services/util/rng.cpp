// MT19937 twisting one word per draw, which yields the reference generator's sequence exactly,
// and the linear congruential 15-bit generator of the classic C run-time.
#include "services/util/rng.h"

enum { MT_WORDS = 624, MT_SHIFT = 397 };

struct MtState {
    uint32_t words[MT_WORDS];
    int32_t index; // next word; 624 right after seeding
};

static MtState s_mt;               // reseeded at every race start
static uint32_t s_rand15_state = 1; // as the C run-time starts

void rng_seed(uint32_t seed)
{
    s_mt.words[0] = seed;
    for (uint32_t i = 1; i < MT_WORDS; i++) {
        uint32_t prev = s_mt.words[i - 1];
        s_mt.words[i] = 1812433253u * (prev ^ (prev >> 30)) + i;
    }
    s_mt.index = MT_WORDS;
}

uint32_t rng_next(void)
{
    if (s_mt.index >= MT_WORDS)
        s_mt.index = 0;
    int32_t i = s_mt.index;
    uint32_t y = (s_mt.words[i] & 0x80000000u) | (s_mt.words[(i + 1) % MT_WORDS] & 0x7fffffffu);
    s_mt.words[i] = s_mt.words[(i + MT_SHIFT) % MT_WORDS] ^ (y >> 1) ^ ((y & 1) ? 0x9908b0dfu : 0);
    s_mt.index++;

    y = s_mt.words[i];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

void rand15_seed(uint32_t seed)
{
    s_rand15_state = seed;
}

int rand15(void)
{
    s_rand15_state = s_rand15_state * 214013u + 2531011u;
    return (int)((s_rand15_state >> 16) & RAND15_MAX);
}
