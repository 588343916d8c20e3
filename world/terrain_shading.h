// Shading: the lit colour of every sample, relighting after an edit, and the shading block
// textures the ground textures are lit by.
#pragma once

#include <stdint.h>

struct Terrain;

// The light the ground is lit with: a unit vector toward the sun, the sun's colour and the
// ambient light, channels 0..1.
struct TerrainLight {
    float sun_vector[3];
    float sun_color[3];
    float ambient[3];
};

// The half-intensity lit colour of sample (i, j), indices clamped: the sun on the mean normal of
// the eight triangles around the sample, weakened by its shadow, plus the ambient light. Reads
// nothing but its arguments, so the data tool and an editor relight agree byte for byte.
void terrain_lit_colour(const Terrain *terrain, const TerrainLight *light, int32_t i, int32_t j,
                        uint8_t out_rgb[3]);

// Texels a side of shading block (a, b): powers of two, at most 512.
void terrain_shading_block_size(const Terrain *terrain, int32_t a, int32_t b, int32_t *width,
                                int32_t *height);
// Composes block (a, b) in the terrain's scratch buffer (RGB, with its MIP chain) and returns it.
uint8_t *terrain_shading_block_image(Terrain *terrain, int32_t a, int32_t b, int32_t *width,
                                     int32_t *height);

// Recomputes the shading of every sample of the rectangle (inclusive, clamped to the grid)
// under the track's lighting and marks the shading blocks over it dirty.
void terrain_relight(Terrain *terrain, int32_t x0, int32_t z0, int32_t x1, int32_t z1);
// Marks dirty the shading blocks covering a sample rectangle, clamped to the field.
void terrain_mark_shading_dirty(Terrain *terrain, int32_t x0, int32_t z0, int32_t x1, int32_t z1);

// Uploads up to count dirty shading blocks, taking them in turn from where the last call
// stopped; each marks the ground textures over it to be composed again.
void terrain_upload_shading(Terrain *terrain, int32_t count);

// Moves sample (i, j)'s colour offset (stored minus lit, per channel) toward target by factor,
// with dithered rounding; indices clamped.
void terrain_shade_sample(Terrain *terrain, int32_t i, int32_t j, float factor,
                          const int32_t target_offset[3]);
// Raises (amount > 0) or lowers the ground around (x, z) by amount in total over the 4 x 4
// samples nearest, darkening them, and marks their shading blocks dirty. A locked terrain keeps
// its heights; only the shading changes.
void terrain_deform(Terrain *terrain, float x, float z, float amount);
