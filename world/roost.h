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
extern RoostParticle *roost_live; // flying, newest first
extern RoostParticle *roost_free;

// Every particle free in pool order, none flying, every billboard without a texture: at race
// start.
void roost_reset(void);

// One particle from the free list, flying from position with velocity; it digs its dig size
// (clamped to 0..0.25 ft) times roost_erode out of the ground here. 1, or 0 when none is free.
int roost_spawn(const float position[3], const float velocity[3], float dig_size,
                const RoostType *roost_type);

// Once per race tick after the physics step: every particle flies one tick, and those that fell
// below the ground land, laying their dirt down where they land.
void roost_update(void);
