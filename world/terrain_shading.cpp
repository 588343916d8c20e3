// Shading: the lit colour rule, and the shading block images the ground textures are lit by.
//
// The lit colour is a pure function of the heights, the shadows and the light, so that the data
// tool bakes the sample track's shading with the same bytes the editor's relight computes.
//
// The shading reaches the screen through the shading block textures, 448 samples apart with a
// margin of 32 on every side. A relight only marks its blocks dirty; one dirty block a frame is
// built again in the terrain's scratch and replaces its texture's levels, and the ground
// textures over it are composed again from it.
#include "world/terrain_shading.h"

#include "platform/kova.h"
#include "services/gfx/image.h"
#include "services/util/math_util.h"
#include "services/util/sim_clock.h"
#include "services/util/sim_constants.h"
#include "world/ground_textures.h"
#include "world/lighting.h"
#include "world/terrain.h"

#include <GL/gl.h>
#include <math.h>
#include <string.h>

// The eight neighbours, in turn around the sample.
static const int32_t ring_offsets[8][2] = {
    {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0},
};

static int32_t clamp_index(int32_t k, int32_t count)
{
    return k < 0 ? 0 : k >= count ? count - 1 : k;
}

void terrain_lit_colour(const Terrain *t, const TerrainLight *light, int32_t i, int32_t j,
                        uint8_t out_rgb[3])
{
    int32_t p = t->samples;
    i = clamp_index(i, p);
    j = clamp_index(j, p);
    float spacing = t->spacing;
    float centre = terrain_sample_height(t, i, j);
    float around[8][3];
    for (int k = 0; k < 8; k++) {
        int32_t di = ring_offsets[k][0], dj = ring_offsets[k][1];
        around[k][0] = (float)di * spacing;
        around[k][1] = terrain_sample_height(t, i + di, j + dj) - centre;
        around[k][2] = (float)dj * spacing;
    }
    float n[3] = {0, 0, 0};
    for (int k = 0; k < 8; k++) {
        const float *a = around[k], *b = around[(k + 1) % 8];
        float c[3] = {b[1] * a[2] - b[2] * a[1], b[2] * a[0] - b[0] * a[2],
                      b[0] * a[1] - b[1] * a[0]};
        vec3_normalise(c);
        n[0] += c[0];
        n[1] += c[1];
        n[2] += c[2];
    }
    vec3_normalise(n);
    const float *sun = light->sun_vector;
    float d = sun[0] * n[0] + sun[1] * n[1] + sun[2] * n[2];
    d = fminf(fmaxf(d, 0.0f), 1.0f);
    d *= 1.0f - (float)t->shadows[(size_t)j * p + i] / 255.0f;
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

void terrain_shading_block_size(const Terrain *t, int32_t a, int32_t b, int32_t *width,
                                int32_t *height)
{
    int32_t cells = t->samples - 1;
    *width = block_side(cells, a);
    *height = block_side(cells, b);
}

uint8_t *terrain_shading_block_image(Terrain *t, int32_t a, int32_t b, int32_t *width,
                                     int32_t *height)
{
    terrain_shading_block_size(t, a, b, width, height);
    int32_t p = t->samples;
    int32_t x0 = TERRAIN_SHADING_BLOCK * a - TERRAIN_SHADING_MARGIN;
    int32_t z0 = TERRAIN_SHADING_BLOCK * b - TERRAIN_SHADING_MARGIN;
    uint8_t *out = t->scratch;
    for (int32_t y = 0; y < *height; y++) {
        int32_t j = clamp_index(z0 + y, p);
        for (int32_t x = 0; x < *width; x++) {
            const uint8_t *from = t->shading + ((size_t)j * p + clamp_index(x0 + x, p)) * 3;
            *out++ = from[0];
            *out++ = from[1];
            *out++ = from[2];
        }
    }
    image_mip_chain_rgb(t->scratch, *width, *height);
    return t->scratch;
}

void terrain_mark_shading_dirty(Terrain *t, int32_t x0, int32_t z0, int32_t x1, int32_t z1)
{
    if (!t->shading_dirty)
        return;
    int32_t s = t->shading_blocks;
    const int32_t side = TERRAIN_SHADING_BLOCK;
    for (int32_t b = clamp_index(z0 / side, s); b <= clamp_index(z1 / side, s); b++)
        for (int32_t a = clamp_index(x0 / side, s); a <= clamp_index(x1 / side, s); a++)
            terrain_bit_set(t->shading_dirty, b * s + a);
}

static void current_light(TerrainLight *light)
{
    memcpy(light->sun_vector, lighting.sun_vector, sizeof light->sun_vector);
    memcpy(light->sun_color, lighting.sun_color, sizeof light->sun_color);
    memcpy(light->ambient, lighting.ambient, sizeof light->ambient);
}

void terrain_relight(Terrain *t, int32_t x0, int32_t z0, int32_t x1, int32_t z1)
{
    if (!t->shading || !t->heights)
        return;
    int32_t p = t->samples;
    x0 = clamp_index(x0, p);
    x1 = clamp_index(x1, p);
    z0 = clamp_index(z0, p);
    z1 = clamp_index(z1, p);
    TerrainLight light;
    current_light(&light);
    for (int32_t j = z0; j <= z1; j++)
        for (int32_t i = x0; i <= x1; i++)
            terrain_lit_colour(t, &light, i, j, t->shading + ((size_t)j * p + i) * 3);
    terrain_mark_shading_dirty(t, x0, z0, x1, z1);
}

// Every level of the block's texture from the block image, built again in the scratch.
static void upload_block(Terrain *t, int32_t a, int32_t b)
{
    TextureId texture = t->shading_textures[b * t->shading_blocks + a];
    if (!texture || !kova_gl_context_current())
        return;
    int32_t w, h;
    const uint8_t *pixels = terrain_shading_block_image(t, a, b, &w, &h);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (GLint level = 0;; level++) {
        glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels);
        pixels += (size_t)w * h * 3;
        if (w == 1 && h == 1)
            break;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

void terrain_upload_shading(Terrain *t, int32_t count)
{
    if (!t->shading_textures || !t->shading_dirty)
        return;
    int32_t s = t->shading_blocks, total = s * s, uploaded = 0;
    for (int32_t examined = 0; examined < total && uploaded < count; examined++) {
        int32_t k = t->shading_upload_next;
        t->shading_upload_next = k + 1 < total ? k + 1 : 0;
        if (!terrain_bit(t->shading_dirty, k))
            continue;
        terrain_bit_clear(t->shading_dirty, k);
        int32_t a = k % s, b = k / s;
        terrain_mark_ground_changed(t, TERRAIN_SHADING_BLOCK * a, TERRAIN_SHADING_BLOCK * b,
                                    TERRAIN_SHADING_BLOCK * (a + 1), TERRAIN_SHADING_BLOCK * (b + 1));
        upload_block(t, a, b);
        uploaded++;
    }
}


// The stored colour minus the lit colour, per channel.
static void shading_offset(const Terrain *t, const TerrainLight *light, int32_t i, int32_t j,
                           int32_t out[3])
{
    uint8_t lit[3];
    terrain_lit_colour(t, light, i, j, lit);
    const uint8_t *stored = t->shading + ((size_t)j * t->samples + i) * 3;
    for (int c = 0; c < 3; c++)
        out[c] = (int32_t)stored[c] - lit[c];
}

static void shade_sample(Terrain *t, const TerrainLight *light, int32_t i, int32_t j,
                         float factor, const int32_t target[3])
{
    i = clamp_index(i, t->samples);
    j = clamp_index(j, t->samples);
    int32_t offset[3];
    shading_offset(t, light, i, j, offset);
    // Dithered rounding, so that many small moves average out instead of truncating to nothing.
    uint32_t seed = (uint32_t)(current_tick + i + j) * 1103515245u + 12345u;
    float threshold = (float)((seed >> 16) & 4095) / 4095;
    uint8_t *stored = t->shading + ((size_t)j * t->samples + i) * 3;
    for (int c = 0; c < 3; c++) {
        float v = (float)(target[c] - offset[c]) * factor;
        float f = floorf(v);
        int32_t r = (int32_t)f + (v - f > threshold ? 1 : 0);
        int32_t s = stored[c] + r;
        stored[c] = (uint8_t)(s < 0 ? 0 : s > 255 ? 255 : s);
    }
}

void terrain_shade_sample(Terrain *t, int32_t i, int32_t j, float factor,
                          const int32_t target_offset[3])
{
    if (!t->shading || !t->heights)
        return;
    TerrainLight light;
    current_light(&light);
    shade_sample(t, &light, i, j, factor, target_offset);
}

void terrain_deform(Terrain *t, float x, float z, float amount)
{
    if (amount == 0 || !t->heights || !(t->spacing > 0))
        return;
    float u = x / t->spacing, v = z / t->spacing;
    if (!(fabsf(u) < 1e9f && fabsf(v) < 1e9f))
        return;
    int32_t i0 = (int32_t)floorf(u) - 1, j0 = (int32_t)floorf(v) - 1, p = t->samples;
    float weights[16], total = 0;
    for (int k = 0; k < 16; k++) {
        float du = (float)(i0 + k % 4) - u, dv = (float)(j0 + k / 4) - v;
        float d = sqrtf(du * du + dv * dv), s = d / 2;
        weights[k] = d <= 2 ? 1 - 3 * s * s + 2 * s * s * s : 0;
        total += weights[k];
    }
    if (!(total > 0))
        return;
    static const int32_t darkening[3] = {-32, -64, -64};
    TerrainLight light;
    current_light(&light);
    for (int k = 0; k < 16; k++) {
        int32_t i = i0 + k % 4, j = j0 + k / 4;
        float w = weights[k] / total;
        int32_t offsets[9][3];
        bool shaded = t->shading != nullptr;
        for (int n = 0; shaded && n < 9; n++)
            shading_offset(t, &light, clamp_index(i + n % 3 - 1, p), clamp_index(j + n / 3 - 1, p),
                           offsets[n]);
        if (i >= 0 && i < p && j >= 0 && j < p && !t->locked) {
            float &h = t->heights[(size_t)j * p + i];
            h += amount * w;
            t->modified = 1;
            t->max_height = fmaxf(t->max_height, h);
            t->min_height = fminf(t->min_height, h);
        }
        if (!shaded)
            continue;
        // The height moved the lit colour under the neighbours; their painted offsets stay.
        for (int n = 0; n < 9; n++)
            shade_sample(t, &light, i + n % 3 - 1, j + n / 3 - 1, 1, offsets[n]);
        shade_sample(t, &light, i, j, w / 16, darkening);
    }
    // The shading blocks are left as they are: the changed colours show once something else
    // uploads the block (a relight), as does the mesh, whose errors are not recomputed.
}
