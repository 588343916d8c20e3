// Roost particles: the dirt that spinning wheels throw, from a fixed pool with a billboard each.
#pragma once

#include <stdint.h>

struct RoostType;

enum { ROOST_PARTICLES = 2000 };

struct RoostParticle {
    float position[3]; // ft
    float velocity[3]; // ft/s
    int32_t billboard; // index in billboards, set by the track loader
    uint8_t size_byte; // dig size x 1020, 0..255
    const RoostType *roost_type;
    RoostParticle *next; // in the live or the free list
};

extern RoostParticle roost_pool[ROOST_PARTICLES];
