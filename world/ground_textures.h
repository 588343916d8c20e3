// Ground textures and decals: the ground block and clipmap ring textures composed from tiles,
// decals and shading, the decal grid, and the GL side of the terrain's load and free. Without a
// GL context every texture stays 0 and nothing is composed, so a track loads headless.
#pragma once

#include "services/gfx/texture.h"

#include <stddef.h>
#include <stdint.h>

struct GrowArray;
struct Terrain;

// Decided at the first ground texture update from the driver's renderer string.
extern int ati_x1270_workaround;

// A texture_size square checkerboard of square-texel fields, scaled by brightness / 255.
TextureId terrain_placeholder_texture(Terrain *terrain, int square, int brightness);

// Load steps: the shading block textures from the shading; the frame buffer, the ring slot
// placeholders and the block placeholders. Free: every GL object the terrain owns.
void terrain_create_shading_textures(Terrain *terrain);
void terrain_create_ground_textures(Terrain *terrain);
void terrain_delete_textures(Terrain *terrain);

// Once a frame before the ground is drawn, after the eye is stored in the terrain: composes the
// dirty blocks, scrolls the rings with the eye and composes at most one ring slot. Leaves the
// viewport, the matrices and the depth test for the caller to restore.
void terrain_update_ground_textures(Terrain *terrain);
// Composes the square of tiles x tiles tiles from (tile_x, tile_z) into the texture.
void terrain_compose_texture(Terrain *terrain, TextureId texture, int32_t tile_x, int32_t tile_z,
                             int32_t tiles);

// The ground over a sample rectangle (inclusive) changed: its ground blocks are composed again
// at the next update, its ring slots one a frame, oldest change first.
void terrain_mark_ground_changed(Terrain *terrain, int32_t x0, int32_t z0, int32_t x1, int32_t z1);
// Marks the blocks and ring slots under a decal.
void terrain_invalidate_decal(Terrain *terrain, int32_t index);

// The 8 x 8 decal grid over the field, each cell listing decal indices in ascending order. Add
// and remove mark the ground under the decal; indices of other decals never change, so after
// deleting a decal from the array the grid is rebuilt.
void terrain_decal_grid_add(Terrain *terrain, int32_t index);
void terrain_decal_grid_remove(Terrain *terrain, int32_t index);
void terrain_decal_grid_rebuild(Terrain *terrain);
// Decal indices (int32_t, ascending, each once) of the cells a world rectangle touches: a
// cell's own list or a scratch list, valid until the next call. Null without decal storage.
const GrowArray *terrain_decals_in_rect(Terrain *terrain, float x0, float z0, float x1, float z1);
