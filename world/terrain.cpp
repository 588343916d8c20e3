// The terrain record: loading it from a track's files, freeing it, saving it, and the height
// queries that everything standing on the ground asks.
//
// A track's ground is a square grid of 2^(M+1) + 1 samples a side. "terrain.hf" starts with the
// text "M spacing min max"; then either ':' and every sample as 16-bit little-endian values,
// rows of increasing z, or nothing, and the samples are the 16-bit grey "terrain.png". A stored
// value v means the height min + (max - min) v / 65535. The lit colour of every sample comes
// from "shadingx2.ppm" (half intensity, as kept in memory) or "shading.ppm" (full), its shadow
// from "shadows.pgm" (255 lit, inverted in memory), the tile of every 2 x 2 cells from the
// bytes of "tilemap", the tile descriptions from "tileinfo" (or the old "texturelist") and the
// ground decals from "decals".
//
// The loader trusts nothing in these files: a header outside 7..11 levels, a spacing or range
// that is not finite, and heights, images or a tile map cut short all fail the load with the
// reason posted, rather than leaving part of the record unfilled. The GL side of a load
// (shading and ground textures) is left to ground_textures, so a track loads without a window.
//
// A save writes every file under a temporary name and renames them into place only once all
// were written: a full disk or a locked file never leaves a header that disagrees with the
// heights beside it. Saved heights always go to "terrain.png".
#include "world/terrain.h"

#include "platform/kova.h"
#include "services/files/file_layer.h"
#include "services/gfx/image.h"
#include "services/gfx/texture.h"
#include "services/util/math_util.h"
#include "services/util/memory.h"
#include "services/util/message.h"
#include "services/util/ripemd160.h"
#include "world/ground_textures.h"
#include "world/terrain_mesh.h"
#include "world/terrain_shading.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

Terrain terrain_record;
Terrain *terrain = &terrain_record;

enum {
    DECAL_NAME_SIZE = 1024,
};

static const int32_t full_budget = 2147483647;
static const float decal_aspect_max = 64;


static char *folder_file(const char *folder, const char *name, const char *suffix)
{
    size_t size = strlen(folder) + strlen(name) + strlen(suffix) + 2;
    char *path = (char *)mem_alloc(size);
    snprintf(path, size, "%s/%s%s", folder, name, suffix);
    return path;
}

static void *alloc_zero(size_t count, size_t size)
{
    void *block = mem_alloc(count * size);
    memset(block, 0, count * size);
    return block;
}

static uint32_t *alloc_bits(int32_t count)
{
    return (uint32_t *)alloc_zero(((size_t)count + 31) / 32, sizeof(uint32_t));
}

static int32_t tiles_side(const Terrain *t)
{
    return 1 << t->levels;
}

static int32_t quadtree_nodes(int32_t levels)
{
    return (int32_t)((((int64_t)1 << (2 * (levels + 1))) - 1) / 3);
}

static int32_t clamp_index(int32_t k, int32_t count)
{
    return k < 0 ? 0 : k >= count ? count - 1 : k;
}

Stream *terrain_open_file(const char *folder, const char *name, const char *mode, int report)
{
    char *path = folder_file(folder, name, "");
    Stream *stream = file_open(path, mode);
    if (!stream && report)
        msg_printf("Can't open '%.950s'", path);
    free(path);
    return stream;
}

void terrain_free(Terrain *t)
{
    terrain_delete_textures(t);
    free(t->heights);
    free(t->lod_error);
    free(t->lod_error_next);
    free(t->shading_textures);
    free(t->shading);
    free(t->shadows);
    free(t->tile_map);
    free(t->split_bits);
    free(t->shading_dirty);
    free(t->block_dirty);
    free(t->block_textures);
    free(t->decals.items);
    for (GrowArray &cell : t->decal_grid)
        free(cell.items);
    for (GrowArray &list : t->decal_scratch)
        free(list.items);
    memset(t, 0, sizeof *t);
    t->eye_cell[0] = t->eye_cell[1] = TERRAIN_FAR_CELL;
    t->texture_size = 128;
}

// The header values a field can be built from: levels the ground textures can ring, a spacing
// and a height range that keep every position and height finite.
static int header_usable(int32_t levels, float spacing, float min_height, float max_height)
{
    if (levels < TERRAIN_LEVELS_MIN || levels > TERRAIN_LEVELS_MAX)
        return 0;
    float extent = spacing * (float)(2 << levels);
    return isfinite(spacing) && spacing > 0 && isfinite(extent) && isfinite(min_height) &&
           isfinite(max_height) && isfinite(max_height - min_height);
}

static void set_dimensions(Terrain *t, int32_t levels, float spacing, float min_height,
                           float max_height)
{
    t->levels = levels;
    t->samples = 2 * (1 << levels) + 1;
    t->spacing = spacing;
    t->tile_size = 2 * spacing;
    t->extent = (float)(1 << levels) * spacing * 2;
    t->min_height = min_height;
    t->max_height = max_height;
    t->detail = ground_detail;
    t->height_generation = 1;
    t->lod_pass = TerrainLodPass{0, 0, 0, levels, 0, 0, 0, 0};
}

static float stored_height(const Terrain *t, uint16_t v)
{
    return t->min_height + (t->max_height - t->min_height) * (float)v / 65535.0f;
}

// Turns stored values into heights and digests them as two bytes each, low byte first.
static void take_samples(Terrain *t, const uint16_t *values, Ripemd160Context *digest)
{
    int32_t count = t->samples * t->samples;
    uint8_t bytes[2 * 512];
    int32_t used = 0;
    for (int32_t k = 0; k < count; k++) {
        uint16_t v = values[k];
        t->heights[k] = stored_height(t, v);
        bytes[used++] = (uint8_t)(v & 0xff);
        bytes[used++] = (uint8_t)(v >> 8);
        if (used == (int32_t)sizeof bytes || k == count - 1) {
            ripemd160_update(digest, bytes, (size_t)used);
            used = 0;
        }
    }
}

// Raw samples after ':' in "terrain.hf", else "terrain.png"; a missing image is a flat field.
static int read_heights(Terrain *t, const char *folder, Stream *hf)
{
    int32_t p = t->samples;
    size_t count = (size_t)p * (size_t)p;
    uint16_t *values = (uint16_t *)mem_alloc(count * sizeof(uint16_t));
    int ok = 1;
    if (file_getc(hf) == ':') {
        uint8_t *raw = (uint8_t *)mem_alloc(count * 2);
        ok = file_read(hf, raw, (int32_t)(count * 2)) == (int32_t)(count * 2);
        for (size_t k = 0; ok && k < count; k++)
            values[k] = (uint16_t)(raw[2 * k] | raw[2 * k + 1] << 8);
        free(raw);
    } else {
        Stream *probe = terrain_open_file(folder, "terrain.png", "rb", 0);
        if (!probe) {
            memset(values, 0, count * sizeof(uint16_t));
        } else {
            file_close(probe);
            char *path = folder_file(folder, "terrain.png", "");
            int32_t w, h;
            uint16_t *image = image_png_read_grey16(path, &w, &h);
            free(path);
            ok = image != nullptr;
            // A smaller image continues its last column and row.
            for (int32_t j = 0; ok && j < p; j++)
                for (int32_t i = 0; i < p; i++)
                    values[(size_t)j * p + i] =
                        image[(size_t)(j < h ? j : h - 1) * w + (i < w ? i : w - 1)];
            free(image);
        }
    }
    if (ok) {
        Ripemd160Context digest;
        take_samples(t, values, ripemd160_init(&digest));
        ripemd160_final(&digest);
        memcpy(t->height_digest, digest.digest, sizeof t->height_digest);
        if (debug_level >= 2) {
            char hex[41];
            for (int k = 0; k < 20; k++)
                snprintf(hex + 2 * k, 3, "%02x", digest.digest[k]);
            kova_log("%s\n", hex);
        }
    }
    free(values);
    return ok;
}

static int read_shading(Terrain *t, const char *folder)
{
    int halve = 0;
    Stream *in = terrain_open_file(folder, "shadingx2.ppm", "rb", 0);
    if (!in) {
        in = terrain_open_file(folder, "shading.ppm", "rb", 1);
        halve = 1;
    }
    if (!in)
        return 0;
    int32_t w, h;
    uint8_t *image = image_read_rgb(in, &w, &h);
    file_close(in);
    if (!image) {
        msg_print("Error reading shading");
        return 0;
    }
    if (w != t->samples || h != w) {
        msg_printf("Bad shading dimensions (%dx%d)", w, h);
        free(image);
        return 0;
    }
    size_t bytes = (size_t)w * (size_t)h * 3;
    t->shading = (uint8_t *)mem_alloc(bytes);
    for (size_t k = 0; k < bytes; k++)
        t->shading[k] = halve ? (uint8_t)(image[k] >> 1) : image[k];
    free(image);
    return 1;
}

static int read_tiles(Terrain *t, const char *folder)
{
    Stream *in = terrain_open_file(folder, "tileinfo", "rb", 0);
    int ok;
    if (in) {
        ok = terrain_load_tileinfo(t, in);
    } else {
        in = terrain_open_file(folder, "texturelist", "rb", 1);
        if (!in)
            return 0;
        ok = terrain_load_texturelist(t, in);
    }
    file_close(in);
    if (debug_level >= 1)
        kova_log("%lu bytes texture memory used after ground tiles loaded\n",
                 (unsigned long)texture_memory_used);
    return ok;
}

static int read_tile_map(Terrain *t, const char *folder)
{
    Stream *in = terrain_open_file(folder, "tilemap", "rb", 1);
    if (!in)
        return 0;
    int32_t n = tiles_side(t);
    t->tile_map = (uint8_t *)mem_alloc((size_t)n * n);
    int ok = file_read(in, t->tile_map, n * n) == n * n;
    file_close(in);
    if (!ok) {
        msg_print("Error reading tilemap");
        return 0;
    }
    // Without any tile the last one is 255 as a byte, which leaves every entry as it is.
    uint8_t last = (uint8_t)(t->tile_count - 1);
    for (int32_t k = 0; k < n * n; k++)
        if (t->tile_map[k] > last)
            t->tile_map[k] = last;
    return 1;
}

static void make_shading_blocks(Terrain *t)
{
    int32_t s = (2 * tiles_side(t) / 64 + 6) / 7;
    t->shading_blocks = s;
    t->shading_textures = (TextureId *)alloc_zero((size_t)s * s, sizeof(TextureId));
    t->shading_dirty = alloc_bits(s * s);
    t->shading_upload_next = 0;
    int32_t w, h;
    terrain_shading_block_size(t, s - 1, 0, &w, &h);
    t->shading_uv_scale = 1.0f / (float)w;
    if (debug_level >= 1)
        kova_log("%dx%d low detail textures needed for %dx%d field\n", s, s, t->samples,
                 t->samples);
    terrain_create_shading_textures(t);
    if (debug_level >= 1)
        kova_log("%lu bytes texture memory used after low detail ground textures\n",
                 (unsigned long)texture_memory_used);
}

static int read_shadows(Terrain *t, const char *folder)
{
    size_t count = (size_t)t->samples * (size_t)t->samples;
    Stream *in = terrain_open_file(folder, "shadows.pgm", "rb", 0);
    if (!in) {
        t->shadows = (uint8_t *)alloc_zero(count, 1);
        return 1;
    }
    int32_t w, h;
    uint8_t *image = image_read_pgm(in, &w, &h);
    file_close(in);
    if (!image) {
        msg_print("Error reading shadows");
        return 0;
    }
    if (w != t->samples || h != t->samples) {
        kova_log("Bad shadow dimensions (%dx%d)\n", w, h);
        free(image);
        return 0;
    }
    for (size_t k = 0; k < count; k++)
        image[k] = (uint8_t)(255 - image[k]);
    t->shadows = image;
    return 1;
}

static void make_ground_blocks(Terrain *t)
{
    int32_t b = tiles_side(t) / TERRAIN_BLOCK_TILES;
    t->block_textures = (TextureId *)alloc_zero((size_t)b * b, sizeof(TextureId));
    t->block_dirty = alloc_bits(b * b);
    for (int32_t k = 0; k < b * b; k++)
        terrain_bit_set(t->block_dirty, k);
    terrain_create_ground_textures(t);
}

// A line that does not scan, or holds a number that is not finite, ends the list; a decal
// whose texture does not load is left out. Positions and sizes far outside the field are
// brought to its neighbourhood.
static void read_decals(Terrain *t, Stream *in)
{
    mem_grow_array_create(&t->decals, (int32_t)sizeof(Decal));
    for (GrowArray &list : t->decal_scratch)
        mem_grow_array_create(&list, (int32_t)sizeof(int32_t));
    for (GrowArray &cell : t->decal_grid)
        mem_grow_array_create(&cell, (int32_t)sizeof(int32_t));

    char name[DECAL_NAME_SIZE];
    Decal d;
    while (file_scanf(in, "[ %f %f ] %f %f %f %1023s ", &d.x, &d.z, &d.angle, &d.size, &d.aspect,
                      name) == 6) {
        if (!isfinite(d.x) || !isfinite(d.z) || !isfinite(d.angle) || !isfinite(d.size) ||
            !isfinite(d.aspect))
            break;
        // Kept near the field, so that what covers a decal stays within int range.
        float e = t->extent;
        d.x = clampf_nan_low(d.x, -e, 2 * e);
        d.z = clampf_nan_low(d.z, -e, 2 * e);
        d.size = clampf_nan_low(d.size, -4 * e, 4 * e);
        d.aspect = clampf_nan_low(d.aspect, -decal_aspect_max, decal_aspect_max);
        d.texture = tex_load(name);
        if (!d.texture)
            continue;
        d.sin_angle = sinf(d.angle);
        d.cos_angle = cosf(d.angle);
        kova_grow_array_append(&t->decals, &d);
    }
    for (int32_t k = 0; k < t->decals.count; k++)
        terrain_decal_grid_add(t, k);
}

int terrain_load(Terrain *t, const char *folder)
{
    terrain_free(t);
    Stream *hf = terrain_open_file(folder, "terrain.hf", "rb", 1);
    if (!hf)
        return 0;
    int32_t levels = 0;
    float spacing = 0, min_height = 0, max_height = 0;
    if (file_scanf(hf, "%d %f %f %f ", &levels, &spacing, &min_height, &max_height) != 4 ||
        !header_usable(levels, spacing, min_height, max_height)) {
        msg_print("Bad height field parameters");
        msg_print("Error reading heights");
        file_close(hf);
        return 0;
    }
    set_dimensions(t, levels, spacing, min_height, max_height);
    int32_t nodes = quadtree_nodes(levels);
    size_t samples = (size_t)t->samples * (size_t)t->samples;
    t->split_bits = alloc_bits(nodes);
    t->heights = (float *)mem_alloc(samples * sizeof(float));
    int ok = read_heights(t, folder, hf);
    file_close(hf);
    if (!ok) {
        msg_print("Error reading heights");
        terrain_free(t);
        return 0;
    }
    ok = read_shading(t, folder);
    if (ok && debug_level >= 1)
        kova_log("%lu bytes texture memory used before ground tiles loaded\n",
                 (unsigned long)texture_memory_used);
    ok = ok && read_tiles(t, folder) && read_tile_map(t, folder);
    if (ok)
        make_shading_blocks(t);
    ok = ok && read_shadows(t, folder);
    if (!ok) {
        terrain_free(t);
        return 0;
    }
    // The complete error pass reads nothing but the heights; it waits until no file is left
    // that could fail the load, so a broken track costs no pass over a large field.
    t->lod_error = (float *)alloc_zero((size_t)nodes, sizeof(float));
    t->lod_error_next = (float *)alloc_zero((size_t)nodes, sizeof(float));
    terrain_update_lod_errors(t, full_budget);
    make_ground_blocks(t);

    Stream *decals = terrain_open_file(folder, "decals", "rb", 0);
    if (decals) {
        read_decals(t, decals);
        file_close(decals);
    }
    return 1;
}

// One file of a save: written under its name + ".tmp", renamed into place at the end. A writer
// gives 1 when written, 0 when a write failed, -1 when the file could not be made (the image
// writers say no more than that they failed). A temporary name that is a folder is never removed.
struct SaveFile {
    const char *name;
    int (*write)(Terrain *t, const char *path);
};

static int write_header(Terrain *t, const char *path)
{
    Stream *out = file_open(path, "wb");
    if (!out)
        return -1;
    int ok = file_printf(out, "%d %f %f %f\n", t->levels, (double)t->spacing,
                         (double)t->min_height, (double)t->max_height) > 0;
    return file_close_written(out, ok, path);
}

static int write_heights(Terrain *t, const char *path)
{
    return terrain_write_height_image(t, path, t->min_height, t->max_height) ? 1 : -1;
}

static int write_shading_full(Terrain *t, const char *path)
{
    size_t count = (size_t)t->samples * (size_t)t->samples * 3;
    uint8_t *full = (uint8_t *)mem_alloc(count);
    for (size_t k = 0; k < count; k++)
        full[k] = (uint8_t)(t->shading[k] >= 128 ? 255 : 2 * t->shading[k]);
    int ok = image_write_ppm(path, full, t->samples, t->samples);
    free(full);
    return ok ? 1 : -1;
}

static int write_shading_half(Terrain *t, const char *path)
{
    return image_write_ppm(path, t->shading, t->samples, t->samples) ? 1 : -1;
}

static int write_tile_map(Terrain *t, const char *path)
{
    Stream *out = file_open(path, "wb");
    if (!out)
        return -1;
    size_t count = (size_t)tiles_side(t) * (size_t)tiles_side(t);
    return file_close_written(out, file_write(out, t->tile_map, count) == count, path);
}

// A decal whose texture has no cache name could not be read back, so it is not written.
static int write_decals(Terrain *t, const char *path)
{
    Stream *out = file_open(path, "wb");
    if (!out)
        return -1;
    int ok = 1;
    const Decal *decals = (const Decal *)t->decals.items;
    for (int32_t k = 0; ok && k < t->decals.count; k++) {
        const Decal &d = decals[k];
        const char *name = tex_name(d.texture);
        if (name)
            ok = file_printf(out, "[%f %f] %f %f %f %s\n", (double)d.x, (double)d.z,
                             (double)d.angle, (double)d.size, (double)d.aspect, name) > 0;
    }
    return file_close_written(out, ok, path);
}

// The header goes last, so the heights beside it are in place first.
static const SaveFile save_files[] = {
    {"terrain.png", write_heights},  {"shading.ppm", write_shading_full},
    {"shadingx2.ppm", write_shading_half}, {"tilemap", write_tile_map},
    {"decals", write_decals},        {"terrain.hf", write_header},
};
enum { SAVE_FILES = sizeof save_files / sizeof save_files[0] };

void terrain_height_range(const Terrain *t, float *lo, float *hi)
{
    size_t count = (size_t)t->samples * (size_t)t->samples;
    *lo = *hi = count ? t->heights[0] : 0;
    for (size_t k = 1; k < count; k++) {
        *lo = fminf(*lo, t->heights[k]);
        *hi = fmaxf(*hi, t->heights[k]);
    }
}

// A flat field stores 0 everywhere rather than dividing 0 by 0.
int terrain_write_height_image(const Terrain *t, const char *path, float lo, float hi)
{
    size_t count = (size_t)t->samples * (size_t)t->samples;
    uint16_t *values = (uint16_t *)mem_alloc(count * sizeof(uint16_t));
    float range = hi - lo;
    float scale = range > 0 ? 1.0f / range : 0.0f;
    for (size_t k = 0; k < count; k++)
        values[k] = (uint16_t)clampf_nan_low((t->heights[k] - lo) * scale * 65535.0f + 0.5f, 0.0f,
                                             65535.0f);
    int ok = image_png_write_grey16(path, values, t->samples, t->samples);
    free(values);
    return ok;
}

int terrain_save(Terrain *t, const char *folder)
{
    if (!t->heights)
        return 0;
    terrain_height_range(t, &t->min_height, &t->max_height);

    char *temp[SAVE_FILES] = {};
    int ok = 1;
    for (int f = 0; ok && f < SAVE_FILES; f++) {
        if (save_files[f].write == write_decals && !t->decals.items)
            continue;
        temp[f] = folder_file(folder, save_files[f].name, ".tmp");
        int written = save_files[f].write(t, temp[f]);
        if (written != 1) {
            msg_printf(written < 0 ? "Can't open '%.950s'" : "Error writing '%.950s'",
                 save_files[f].name);
            ok = 0;
        }
    }
    for (int f = 0; f < SAVE_FILES; f++) {
        if (!temp[f])
            continue;
        if (ok) {
            char *path = folder_file(folder, save_files[f].name, "");
            if (!file_rename(temp[f], path)) {
                msg_printf("Error writing '%.950s'", save_files[f].name);
                ok = 0;
            }
            free(path);
        }
        if (!ok)
            file_remove(temp[f]);
        free(temp[f]);
    }
    return ok;
}

static void terrain_triangle(const Terrain *t, float x, float z, TerrainTriangle *out)
{
    terrain_grid_triangle(x * (1.0f / t->spacing), z * (1.0f / t->spacing), t->samples, out);
}

void terrain_grid_triangle(float u, float v, int32_t samples, TerrainTriangle *out)
{
    // Far outside the field every index clamps to the edge anyway; bounding first keeps the
    // conversion to int defined.
    float bound = (float)samples + 1;
    u = clampf_nan_low(u, -2.0f, bound);
    v = clampf_nan_low(v, -2.0f, bound);
    float fi = floorf(u), fj = floorf(v);
    int32_t i = (int32_t)fi, j = (int32_t)fj;
    float s = u - fi, tt = v - fj;
    if (((i ^ j) & 1) == 0) {
        s = 1 - s;
        if (s + tt > 1) {
            *out = {{i, j + 1}, {i + 1, j + 1}, {i, j}, 1 - s, 1 - tt};
        } else {
            *out = {{i + 1, j}, {i, j}, {i + 1, j + 1}, s, tt};
        }
    } else if (s + tt > 1) {
        *out = {{i + 1, j + 1}, {i, j + 1}, {i + 1, j}, 1 - s, 1 - tt};
    } else {
        *out = {{i, j}, {i + 1, j}, {i, j + 1}, s, tt};
    }
}

float terrain_sample_height(const Terrain *t, int32_t i, int32_t j)
{
    int32_t p = t->samples;
    return t->heights[(size_t)clamp_index(j, p) * p + clamp_index(i, p)];
}

float terrain_height(const Terrain *t, float x, float z)
{
    TerrainTriangle tri;
    terrain_triangle(t, x, z, &tri);
    float h = terrain_sample_height(t, tri.corner[0], tri.corner[1]);
    float hx = terrain_sample_height(t, tri.x_neighbour[0], tri.x_neighbour[1]);
    float hz = terrain_sample_height(t, tri.z_neighbour[0], tri.z_neighbour[1]);
    return h + (hx - h) * tri.s + (hz - h) * tri.t;
}

void terrain_normal(const Terrain *t, float x, float z, float out[3])
{
    TerrainTriangle tri;
    terrain_triangle(t, x, z, &tri);
    float s = t->spacing;
    float h = terrain_sample_height(t, tri.corner[0], tri.corner[1]);
    float e1[3] = {(float)(tri.x_neighbour[0] - tri.corner[0]) * s,
                   terrain_sample_height(t, tri.x_neighbour[0], tri.x_neighbour[1]) - h,
                   (float)(tri.x_neighbour[1] - tri.corner[1]) * s};
    float e2[3] = {(float)(tri.z_neighbour[0] - tri.corner[0]) * s,
                   terrain_sample_height(t, tri.z_neighbour[0], tri.z_neighbour[1]) - h,
                   (float)(tri.z_neighbour[1] - tri.corner[1]) * s};
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                  e1[0] * e2[1] - e1[1] * e2[0]};
    float sign = n[1] < 0 ? -1.0f : 1.0f;
    for (int c = 0; c < 3; c++)
        out[c] = n[c] * sign;
}

// Loop bounds in samples, kept within a field's width of the grid so that a wild radius or
// position costs a bounded loop and converts to int safely.
static int32_t sample_bound(float v, const Terrain *t)
{
    return (int32_t)clampf_nan_low(v, -(float)t->samples, 2.0f * (float)t->samples);
}

float terrain_height_smoothed(const Terrain *t, float x, float z, float radius)
{
    float s = t->spacing;
    int32_t i0 = sample_bound(floorf((x - radius) / s), t);
    int32_t i1 = sample_bound(ceilf((x + radius) / s), t);
    int32_t j0 = sample_bound(floorf((z - radius) / s), t);
    int32_t j1 = sample_bound(ceilf((z + radius) / s), t);
    float inner = radius * radius, outer = (radius + s) * (radius + s);
    float sum = 0, weights = 0;
    for (int32_t j = j0; j <= j1; j++) {
        for (int32_t i = i0; i <= i1; i++) {
            float dx = (float)i * s - x, dz = (float)j * s - z;
            float d2 = dx * dx + dz * dz;
            float w;
            if (d2 < inner)
                w = 1;
            else if (d2 < outer)
                w = (radius + s - sqrtf(d2)) / s;
            else
                continue;
            sum += w * terrain_sample_height(t, i, j);
            weights += w;
        }
    }
    if (weights == 0)
        return terrain_sample_height(t, i0, j0);
    return sum / weights;
}

void terrain_update(Terrain *t)
{
    if (!t->heights)
        return;
    terrain_update_lod_errors(t, 1000);
    terrain_upload_shading(t, 1);
}

void terrain_update_all(Terrain *t)
{
    if (!t->heights)
        return;
    terrain_update_lod_errors(t, full_budget);
    terrain_upload_shading(t, 1);
    t->eye_cell[0] = TERRAIN_FAR_CELL;
}
