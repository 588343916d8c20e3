// The ground textures as layers of one array texture, so the mesh draws the whole ground with
// one binding. Without the driver's support (or past its memory budget) there is no array and
// the mesh binds the textures one by one, as before.
#pragma once

#include "services/gfx/texture.h"

#include <stdint.h>

struct Terrain;

// After the ring and block textures exist: the array with a copy of each, and its program.
void ground_array_create(Terrain *terrain);
void ground_array_delete(Terrain *terrain);

// The texture (a ring slot's or a block's) was composed again: its layer takes the new levels.
void ground_array_update(Terrain *terrain, TextureId texture);

// The layer of ring ring's slot (i, j), or of block b when ring is TERRAIN_BLOCK_RING.
int32_t ground_array_layer(const Terrain *terrain, int ring, int32_t slot_or_block);

// Around the ground's draws: 1 with the array bound and its program in use, texture coordinate
// p naming the layer; 0 (changing nothing) when the ground must bind its textures one by one.
// Exponential fog of the eye's depth is drawn by the program as GL draws it; any other fog
// keeps the single textures.
int ground_array_begin(Terrain *terrain);
void ground_array_end(void);

// Tests only: 0 keeps every frame on the single textures.
extern int ground_array_enabled;
