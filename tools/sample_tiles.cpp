// The sample tiles: 128-texel images drawn from periodic noise, and their descriptions.
//
// The ground textures show only the inner 7/8 of a tile image, so each material's pattern repeats
// every 112 texels and the image starts 8 texels before a repeat: the outer sixteenth on every
// side continues the pattern, and neighbouring tiles meet without a seam. A transition tile
// blends two materials by the corner mask (bits 8 (-x, -z), 4 (+x, -z), 2 (-x, +z), 1 (+x, +z)
// carry material B) with a wavy edge from noise of the same period, so two tiles that share a
// corner pair also share the edge between them.
#include "tools/sample_tiles.h"

#include "platform/kova.h"
#include "services/files/file_layer.h"
#include "tools/data_image.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum {
    TILE_SIDE = 128,
    TILE_BORDER = TILE_SIDE / 16,
    TILE_PERIOD = TILE_SIDE - 2 * TILE_BORDER,
    MASKS = 14, // corner masks 1..14; 0 and 15 are the base tiles
};

// A base material: its file name, its look and how it rides.
struct Material {
    const char *name;
    float colour[3];    // mean colour, 0..255
    float variation[3]; // how far the noise moves each channel
    float speckle;      // share of small light stones
    const char *physics; // tileinfo lines before "addtile"
};

static const Material materials[SAMPLE_MATERIALS] = {
    {"grass", {74, 112, 46}, {34, 44, 24}, 0.0f,
     "friction 0.95 10\nfriction 0.75 60\nroll_resist 6 20 1\n"
     "roost count=2 dig=0.3 size=0.2 r=86 g=118 b=58\n"},
    {"dirt", {128, 96, 66}, {40, 32, 26}, 0.05f,
     "friction 1.0 10\nfriction 0.85 60\nroll_resist 8 24 1\n"
     "roost count=10 dig=1 r=124 g=94 b=66\n"},
    {"packed", {150, 122, 92}, {26, 22, 18}, 0.02f,
     "friction 1.15 10\nfriction 1.0 60\nroll_resist 4 12 1\n"
     "roost count=4 dig=0.5 size=0.2 r=146 g=118 b=90\n"},
};

// The transitions: material a with material b where a corner bit is set.
struct Transition {
    SampleMaterial a, b;
};
static const Transition transitions[] = {
    {SAMPLE_GRASS, SAMPLE_DIRT},
    {SAMPLE_DIRT, SAMPLE_PACKED},
};
enum { TRANSITIONS = sizeof transitions / sizeof transitions[0] };

static uint32_t hash(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    return h ^ (h >> 15);
}

// Smooth value noise on a lattice of cells a side over the unit square, wrapping, in 0..1.
static float value_noise(float u, float v, int cells, uint32_t seed)
{
    float x = u * (float)cells, y = v * (float)cells;
    float fx = floorf(x), fy = floorf(y);
    int ix = (int)fx, iy = (int)fy;
    float tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    auto at = [&](int dx, int dy) {
        uint32_t cx = (uint32_t)(((ix + dx) % cells + cells) % cells);
        uint32_t cy = (uint32_t)(((iy + dy) % cells + cells) % cells);
        return (float)(hash(cx, cy, seed) >> 8) / 16777216.0f;
    };
    float top = at(0, 0) + (at(1, 0) - at(0, 0)) * tx;
    float bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * tx;
    return top + (bottom - top) * ty;
}

static float fractal(float u, float v, int first_cells, int octaves, uint32_t seed)
{
    float sum = 0, weight = 0, amplitude = 1;
    for (int k = 0; k < octaves; k++) {
        sum += amplitude * value_noise(u, v, first_cells << k, seed + (uint32_t)k);
        weight += amplitude;
        amplitude *= 0.5f;
    }
    return sum / weight;
}

// The pattern of one material at a point of the repeating unit square, RGB 0..255.
static void material_colour(int m, float u, float v, float out[3])
{
    const Material &mat = materials[m];
    uint32_t seed = 101u * (uint32_t)(m + 1);
    float broad = fractal(u, v, 4, 4, seed) - 0.5f;
    float fine = value_noise(u, v, 56, seed + 50) - 0.5f;
    float stone = value_noise(u, v, 28, seed + 70);
    for (int c = 0; c < 3; c++) {
        float value = mat.colour[c] + mat.variation[c] * (1.2f * broad + 0.6f * fine);
        if (m == SAMPLE_GRASS)
            value += mat.variation[c] * 0.8f * (value_noise(u * 2, v, 56, seed + 90) - 0.5f);
        if (stone > 1.0f - mat.speckle)
            value = value * 0.5f + 95.0f;
        out[c] = value;
    }
}

static float smoothstep(float lo, float hi, float x)
{
    float t = fminf(fmaxf((x - lo) / (hi - lo), 0.0f), 1.0f);
    return t * t * (3 - 2 * t);
}

// One repeat of every material's pattern and of the transitions' wavy edge.
struct Patterns {
    float colour[SAMPLE_MATERIALS][TILE_PERIOD][TILE_PERIOD][3];
    float edge[TILE_PERIOD][TILE_PERIOD];
};

static void make_patterns(Patterns *p)
{
    for (int y = 0; y < TILE_PERIOD; y++)
        for (int x = 0; x < TILE_PERIOD; x++) {
            float u = ((float)x + 0.5f) / (float)TILE_PERIOD;
            float v = ((float)y + 0.5f) / (float)TILE_PERIOD;
            for (int m = 0; m < SAMPLE_MATERIALS; m++)
                material_colour(m, u, v, p->colour[m][y][x]);
            p->edge[y][x] = (fractal(u, v, 4, 3, 977) - 0.5f) * 0.45f;
        }
}

// Share of material b at (u, v) of a tile with this corner mask; u and v may run past the tile,
// where the corners' blend holds its edge value.
static float mask_share(int mask, float u, float v, float edge)
{
    float cu = fminf(fmaxf(u, 0.0f), 1.0f), cv = fminf(fmaxf(v, 0.0f), 1.0f);
    float c00 = (float)((mask >> 3) & 1), c10 = (float)((mask >> 2) & 1);
    float c01 = (float)((mask >> 1) & 1), c11 = (float)(mask & 1);
    float top = c00 + (c10 - c00) * cu, bottom = c01 + (c11 - c01) * cu;
    return smoothstep(0.44f, 0.56f, top + (bottom - top) * cv + edge);
}

// Draws tile (a, b, mask) into rgb; a base tile has a == b.
static void draw_tile(const Patterns *p, int a, int b, int mask, uint8_t *rgb)
{
    for (int y = 0; y < TILE_SIDE; y++) {
        int py = (y - TILE_BORDER + TILE_PERIOD) % TILE_PERIOD;
        float v = ((float)(y - TILE_BORDER) + 0.5f) / (float)TILE_PERIOD;
        for (int x = 0; x < TILE_SIDE; x++) {
            int px = (x - TILE_BORDER + TILE_PERIOD) % TILE_PERIOD;
            float u = ((float)(x - TILE_BORDER) + 0.5f) / (float)TILE_PERIOD;
            const float *ca = p->colour[a][py][px], *cb = p->colour[b][py][px];
            float share = b != a ? mask_share(mask, u, v, p->edge[py][px]) : 0.0f;
            uint8_t *out = rgb + ((size_t)y * TILE_SIDE + x) * 3;
            for (int c = 0; c < 3; c++) {
                float value = ca[c] + (cb[c] - ca[c]) * share;
                out[c] = (uint8_t)fminf(fmaxf(value + 0.5f, 0.0f), 255.0f);
            }
        }
    }
}

static void tile_file_name(int a, int b, int mask, char *name, size_t size)
{
    if (a == b)
        snprintf(name, size, "%s.png", materials[a].name);
    else
        snprintf(name, size, "%s-%s-%d%d%d%d.png", materials[a].name, materials[b].name,
                 (mask >> 3) & 1, (mask >> 2) & 1, (mask >> 1) & 1, mask & 1);
}

int sample_tile_index(const SampleMaterial corners[4])
{
    SampleMaterial first = corners[0];
    int same = 1;
    for (int k = 1; k < 4; k++)
        same = same && corners[k] == first;
    if (same)
        return first;
    for (int t = 0; t < TRANSITIONS; t++) {
        int mask = 0, fits = 1;
        for (int k = 0; k < 4; k++) {
            fits = fits && (corners[k] == transitions[t].a || corners[k] == transitions[t].b);
            mask = mask << 1 | (corners[k] == transitions[t].b);
        }
        if (fits)
            return SAMPLE_MATERIALS + t * MASKS + mask - 1;
    }
    return SAMPLE_DIRT;
}

static int write_tile(const Patterns *p, const char *folder, int a, int b, int mask, uint8_t *rgb)
{
    char name[64];
    tile_file_name(a, b, mask, name, sizeof name);
    size_t size = strlen(folder) + strlen(name) + 2;
    char *path = (char *)malloc(size);
    if (!path)
        return 0;
    snprintf(path, size, "%s/%s", folder, name);
    draw_tile(p, a, b, mask, rgb);
    DataImage image = {rgb, TILE_SIDE, TILE_SIDE, 3, nullptr};
    int ok = data_write_image(path, &image, DATA_IMAGE_PNG);
    free(path);
    return ok;
}

// A transition rides like the material that covers most of it.
static void describe(Stream *out, const char *texture_folder, int a, int b, int mask, int *ok)
{
    char name[64];
    tile_file_name(a, b, mask, name, sizeof name);
    int bits = (mask & 1) + (mask >> 1 & 1) + (mask >> 2 & 1) + (mask >> 3 & 1);
    const Material &rides = materials[bits >= 2 ? b : a];
    *ok = *ok && file_printf(out, "texture %s/%s\n%saddtile\n", texture_folder, name,
                             rides.physics) > 0;
}

int sample_write_tiles(const char *track_folder, const char *texture_folder)
{
    uint8_t *rgb = (uint8_t *)malloc((size_t)TILE_SIDE * TILE_SIDE * 3);
    Patterns *patterns = (Patterns *)malloc(sizeof(Patterns));
    size_t size = strlen(track_folder) + sizeof "/tileinfo";
    char *path = (char *)malloc(size);
    Stream *out = nullptr;
    if (path) {
        snprintf(path, size, "%s/tileinfo", track_folder);
        out = file_open(path, "wb");
    }
    if (!rgb || !patterns || !out) {
        kova_log("Can't write the sample tiles into '%.900s'\n", track_folder);
        free(rgb);
        free(patterns);
        free(path);
        if (out)
            file_close(out);
        return 0;
    }
    make_patterns(patterns);
    int ok = 1;
    for (int m = 0; m < SAMPLE_MATERIALS; m++) {
        ok = ok && write_tile(patterns, track_folder, m, m, 0, rgb);
        describe(out, texture_folder, m, m, 0, &ok);
    }
    for (const Transition &t : transitions)
        for (int mask = 1; mask <= MASKS; mask++) {
            ok = ok && write_tile(patterns, track_folder, t.a, t.b, mask, rgb);
            describe(out, texture_folder, t.a, t.b, mask, &ok);
        }
    ok = file_close_written(out, ok, path);
    free(patterns);
    free(rgb);
    free(path);
    return ok;
}
