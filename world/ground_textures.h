// Ground textures and decals: the GL side of the terrain. The terrain load and free reach every
// texture through here, so that a track loads with no GL context (every id stays 0).
#pragma once

#include "services/gfx/texture.h"

#include <stddef.h>
#include <stdint.h>

struct Terrain;


// A texture_size square checkerboard of square-texel fields, scaled by brightness / 255.
TextureId terrain_placeholder_texture(Terrain *terrain, int square, int brightness);

// Load steps: the shading block textures from the shading; the frame buffer, the ring slot
// placeholders and the block placeholders. Free: every GL object the terrain owns.
void terrain_create_shading_textures(Terrain *terrain);
void terrain_create_ground_textures(Terrain *terrain);
void terrain_delete_textures(Terrain *terrain);

// Lists decal index in the decal grid cells it covers and marks the ground under it for
// composing again.
void terrain_decal_grid_add(Terrain *terrain, int32_t index);
