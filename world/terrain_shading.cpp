// Shading: the lit colour rule, and the shading block images the ground textures are lit by.
//
// The lit colour is a pure function of the heights, the shadows and the light, so that the data
// tool bakes the sample track's shading with the same bytes the editor's relight computes. The
// block uploads belong to the ground drawing; until it arrives they do nothing.
#include "world/terrain_shading.h"

#include "services/gfx/image.h"
#include "world/terrain.h"

#include <math.h>

// The eight neighbours, in turn around the sample.
static const int32_t ring_offsets[8][2] = {
    {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0},
};

static int32_t clamp_index(int32_t k, int32_t count)
{
    return k < 0 ? 0 : k >= count ? count - 1 : k;
}

static void normalise(float v[3])
{
    float length = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0) {
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    }
}

void terrain_lit_colour(const Terrain *terrain, const TerrainLight *light, int32_t i, int32_t j,
                        uint8_t out_rgb[3])
{
    int32_t p = terrain->samples;
    i = clamp_index(i, p);
    j = clamp_index(j, p);
    float spacing = terrain->spacing;
    float centre = terrain_sample_height(terrain, i, j);
    float around[8][3];
    for (int k = 0; k < 8; k++) {
        int32_t di = ring_offsets[k][0], dj = ring_offsets[k][1];
        around[k][0] = (float)di * spacing;
        around[k][1] = terrain_sample_height(terrain, i + di, j + dj) - centre;
        around[k][2] = (float)dj * spacing;
    }
    float n[3] = {0, 0, 0};
    for (int k = 0; k < 8; k++) {
        const float *a = around[k], *b = around[(k + 1) % 8];
        float c[3] = {b[1] * a[2] - b[2] * a[1], b[2] * a[0] - b[0] * a[2],
                      b[0] * a[1] - b[1] * a[0]};
        normalise(c);
        n[0] += c[0];
        n[1] += c[1];
        n[2] += c[2];
    }
    normalise(n);
    const float *sun = light->sun_vector;
    float d = sun[0] * n[0] + sun[1] * n[1] + sun[2] * n[2];
    d = fminf(fmaxf(d, 0.0f), 1.0f);
    d *= 1.0f - (float)terrain->shadows[(size_t)j * p + i] / 255.0f;
    for (int c = 0; c < 3; c++) {
        float v = light->sun_color[c] * d + light->ambient[c];
        out_rgb[c] = (uint8_t)fminf(fmaxf(truncf(v * 0.5f * 255.0f), 0.0f), 255.0f);
    }
}

static int32_t block_side(int32_t cells, int32_t block)
{
    int32_t need = cells - TERRAIN_SHADING_BLOCK * block + 2 * TERRAIN_SHADING_MARGIN;
    int32_t side = 1;
    while (side < need && side < TERRAIN_SHADING_SIDE_MAX)
        side *= 2;
    return side;
}

void terrain_shading_block_size(const Terrain *terrain, int32_t a, int32_t b, int32_t *width,
                                int32_t *height)
{
    int32_t cells = terrain->samples - 1;
    *width = block_side(cells, a);
    *height = block_side(cells, b);
}

uint8_t *terrain_shading_block_image(Terrain *terrain, int32_t a, int32_t b, int32_t *width,
                                     int32_t *height)
{
    terrain_shading_block_size(terrain, a, b, width, height);
    int32_t p = terrain->samples;
    int32_t x0 = TERRAIN_SHADING_BLOCK * a - TERRAIN_SHADING_MARGIN;
    int32_t z0 = TERRAIN_SHADING_BLOCK * b - TERRAIN_SHADING_MARGIN;
    uint8_t *out = terrain->scratch;
    for (int32_t y = 0; y < *height; y++) {
        int32_t j = clamp_index(z0 + y, p);
        for (int32_t x = 0; x < *width; x++) {
            const uint8_t *from = terrain->shading + ((size_t)j * p + clamp_index(x0 + x, p)) * 3;
            *out++ = from[0];
            *out++ = from[1];
            *out++ = from[2];
        }
    }
    image_mip_chain_rgb(terrain->scratch, *width, *height);
    return terrain->scratch;
}

void terrain_upload_shading(Terrain *, int32_t)
{
}
