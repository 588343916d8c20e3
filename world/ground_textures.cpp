// Ground textures and decals.
//
// The ground is not textured by repeating tile textures as it is drawn. Square textures are
// composed by rendering instead: the tile textures of every tile of an area, the decals on it,
// then the baked shading multiplied in. There are two sets. One texture per ground block of
// 64 x 64 tiles covers the whole field; six clipmap rings of 4 x 4 slots follow the eye, a slot
// of ring r covering 2^r x 2^r tiles, so the ground near the eye gets the most texels.
//
// When the eye moves, a ring's window moves by whole slots. The slots' textures are permuted
// with it, so ground that stays inside keeps its pixels; the slots that scroll in are composed
// one per frame, coarse rings first, and until then the mesh falls back to a coarser ring or the
// block. A change under a ready slot (a decal, a shading upload) stamps it stale with the frame
// number, and when no slot is missing the oldest stale one is composed again.
//
// Composition renders into the texture through a frame buffer object, or into the corner of the
// back buffer and copies that, before the scene is drawn. The decal grid answers which decals
// lie in an area: an 8 x 8 grid of ascending index lists, merged for areas over several cells.
#include "world/ground_textures.h"

#include "services/gfx/gl_ext.h"
#include "services/gfx/image.h"
#include "services/util/memory.h"
#include "services/util/message.h"
#include "services/util/render_params.h"
#include "world/ground_array.h"
#include "world/terrain.h"
#include "world/terrain_mesh.h"
#include "world/terrain_shading.h"

#include <GL/gl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int ati_x1270_workaround;
static int s_ati_decided; // once per process

static const float tile_uv_lo = 0.0625f, tile_uv_hi = 0.9375f; // the shown part of a tile
static const int32_t far_origin = -1000000;
static const float decal_piece_max = 256; // largest decal the workaround draws in one piece

static int32_t clamp_int(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// The first ring ground textures are kept for; 6 and above keep none.
static int first_ring(void)
{
    return ground_texture_detail < 0 ? 0 : ground_texture_detail;
}

TextureId terrain_placeholder_texture(Terrain *t, int square, int brightness)
{
    int32_t size = t->texture_size;
    size_t bytes = image_chain_bytes(size, size, 3);
    if (!bytes || !kova_gl_context_current())
        return 0;
    if (square < 1)
        square = 1;
    // Up to 512 a side the chain fits the scratch; 1024 needs 4 MiB of its own.
    uint8_t *pixels = bytes <= sizeof t->scratch ? t->scratch : (uint8_t *)mem_alloc(bytes);
    uint8_t *out = pixels;
    uint8_t white = (uint8_t)clamp_int(brightness, 0, 255); // 255 x brightness / 255
    for (int32_t y = 0; y < size; y++)
        for (int32_t x = 0; x < size; x++, out += 3)
            out[0] = out[1] = out[2] = ((x / square) ^ (y / square)) & 1 ? white : 0;
    image_mip_chain_rgb(pixels, size, size);
    TextureId id = tex_create(pixels, size, size, 3);
    if (pixels != t->scratch)
        free(pixels);
    if (!id)
        return 0;
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    if (t->framebuffer) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
        gl_ext.generate_mipmap(GL_TEXTURE_2D);
    } else if (gl_has_generate_mipmap) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return id;
}

void terrain_create_shading_textures(Terrain *t)
{
    if (!kova_gl_context_current())
        return;
    int32_t s = t->shading_blocks;
    for (int32_t b = 0; b < s; b++)
        for (int32_t a = 0; a < s; a++) {
            int32_t w, h;
            uint8_t *image = terrain_shading_block_image(t, a, b, &w, &h);
            t->shading_textures[b * s + a] = tex_create(image, w, h, 3);
        }
}

void terrain_create_ground_textures(Terrain *t)
{
    t->framebuffer = 0;
    if (gl_has_framebuffer_object && gl_ext.gen_framebuffers && kova_gl_context_current()) {
        GLuint framebuffer = 0;
        gl_ext.gen_framebuffers(1, &framebuffer);
        t->framebuffer = framebuffer;
    }
    if (t->framebuffer) {
        t->texture_size = ground_texture_size;
        msg_print("Using frame buffer objects");
    } else {
        // The back buffer path composes in the window, which is at least this big.
        t->texture_size = ground_texture_size < 256 ? ground_texture_size : 256;
    }
    for (int r = 0; r < TERRAIN_RINGS; r++)
        for (TextureId &slot : t->ring_textures[r])
            slot = terrain_placeholder_texture(t, 64 >> r, (1530 - 255 * r) / 6);
    int32_t blocks = terrain_blocks_side(t);
    for (int32_t k = 0; k < blocks * blocks; k++)
        t->block_textures[k] = terrain_placeholder_texture(t, 16, 0);
    ground_array_create(t);
}

void terrain_delete_textures(Terrain *t)
{
    if (!kova_gl_context_current())
        return;
    if (t->shading_textures)
        glDeleteTextures(t->shading_blocks * t->shading_blocks, t->shading_textures);
    glDeleteTextures(TERRAIN_RINGS * TERRAIN_RING_SLOTS, &t->ring_textures[0][0]);
    if (t->block_textures)
        glDeleteTextures(terrain_blocks_side(t) * terrain_blocks_side(t), t->block_textures);
    ground_array_delete(t);
    if (t->framebuffer && gl_ext.delete_framebuffers) {
        GLuint framebuffer = t->framebuffer;
        gl_ext.delete_framebuffers(1, &framebuffer);
    }
}

// The four corners of an axis-aligned quad on the composing plane, inside glBegin(GL_QUADS).
static void square_quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                        float v1)
{
    glTexCoord2f(u0, v0);
    glVertex3f(x0, y0, -1);
    glTexCoord2f(u1, v0);
    glVertex3f(x1, y0, -1);
    glTexCoord2f(u1, v1);
    glVertex3f(x1, y1, -1);
    glTexCoord2f(u0, v1);
    glVertex3f(x0, y1, -1);
}

// Tile (i, j) of the square spans -1 + 2i/n .. -1 + 2(i + 1)/n across, likewise up for z.
static void compose_tiles(Terrain *t, int32_t tx, int32_t tz, int32_t n)
{
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1, 1, 1, 1);
    int32_t side = 1 << t->levels;
    float step = 2.0f / (float)n;
    int open = 0;
    TextureId bound = 0;
    for (int32_t j = 0; j < n; j++) {
        if (tz + j < 0 || tz + j >= side)
            continue;
        for (int32_t i = 0; i < n; i++) {
            if (tx + i < 0 || tx + i >= side)
                continue;
            TextureId texture = t->tile_textures[t->tile_map[(tz + j) * side + tx + i]];
            if (!open || texture != bound) {
                if (open)
                    glEnd();
                glBindTexture(GL_TEXTURE_2D, texture);
                glBegin(GL_QUADS);
                open = 1;
                bound = texture;
            }
            float x0 = -1 + step * (float)i, y0 = -1 + step * (float)j;
            square_quad(x0, y0, x0 + step, y0 + step, tile_uv_lo, tile_uv_lo, tile_uv_hi,
                        tile_uv_hi);
        }
    }
    if (open)
        glEnd();
    t->decals_drawn += n * n;
}

static void decal_half_sizes(const Decal *d, float *hx, float *hz)
{
    float along = d->size * 0.5f, across = d->aspect * d->size * 0.5f;
    *hx = fabsf(d->sin_angle * along) + fabsf(d->cos_angle * across);
    *hz = fabsf(d->cos_angle * along) + fabsf(d->sin_angle * across);
}

// The decal's quad in composing units is centre + W (2s - 1) + L (2t - 1) at texture (s, t).
static void decal_quads(const Decal *d, float k, float x0, float z0)
{
    float cx = 2 * k * (d->x - x0) - 1, cz = 2 * k * (d->z - z0) - 1;
    float w[2] = {d->cos_angle * k * d->aspect * d->size, -d->sin_angle * k * d->aspect * d->size};
    float l[2] = {d->sin_angle * k * d->size, d->cos_angle * k * d->size};
    int pieces = 1;
    if (ati_x1270_workaround && d->size > decal_piece_max)
        for (pieces = 2; d->size / (float)pieces > decal_piece_max && pieces < 65536; pieces *= 2) {
        }
    static const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int q = 0; q < pieces; q++)
        for (int p = 0; p < pieces; p++)
            for (const float *c : corners) {
                float s = ((float)p + c[0]) / (float)pieces, tt = ((float)q + c[1]) / (float)pieces;
                float a = 2 * s - 1, b = 2 * tt - 1;
                glTexCoord2f(s, tt);
                glVertex3f(cx + w[0] * a + l[0] * b, cz + w[1] * a + l[1] * b, -1);
            }
}

static void compose_decals(Terrain *t, int32_t tx, int32_t tz, int32_t n)
{
    float x0 = (float)(2 * tx) * t->spacing, z0 = (float)(2 * tz) * t->spacing;
    float x1 = (float)(2 * tx + 2 * n) * t->spacing, z1 = (float)(2 * tz + 2 * n) * t->spacing;
    const GrowArray *list = terrain_decals_in_rect(t, x0, z0, x1, z1);
    const int32_t *indices = (const int32_t *)list->items;
    const Decal *decals = (const Decal *)t->decals.items;
    t->decals_drawn += list->count;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1, 1, 1, 1);
    float k = 1.0f / (x1 - x0);
    int open = 0;
    TextureId bound = 0;
    for (int32_t e = 0; e < list->count; e++) {
        if (indices[e] < 0 || indices[e] >= t->decals.count)
            continue;
        const Decal *d = &decals[indices[e]];
        if (!open || d->texture != bound) {
            if (open)
                glEnd();
            glBindTexture(GL_TEXTURE_2D, d->texture);
            glBegin(GL_QUADS);
            open = 1;
            bound = d->texture;
        }
        decal_quads(d, k, x0, z0);
    }
    if (open)
        glEnd();
}

// Shading texture coordinate of sample s in shading block k.
static float shading_uv(const Terrain *t, int32_t s, int32_t k)
{
    float scale = k == t->shading_blocks - 1 ? t->shading_uv_scale : 1.0f / 512.0f;
    return ((float)(s - TERRAIN_SHADING_BLOCK * k + TERRAIN_SHADING_MARGIN) + 0.5f) * scale;
}

// Doubles the product of the colours, so the half-intensity shading counts fully. Chunks of 64
// samples never straddle two shading blocks, 448 being 7 x 64.
static void compose_shading(Terrain *t, int32_t tx, int32_t tz, int32_t n)
{
    if (!t->shading_textures)
        return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    int32_t sx0 = 2 * tx, sx1 = 2 * (tx + n), sz0 = 2 * tz, sz1 = 2 * (tz + n);
    int32_t last = t->shading_blocks - 1;
    auto place = [&](int32_t s, int32_t origin) { return -1 + (float)(s - origin) / (float)n; };
    for (int32_t cz = sz0 & ~63; cz < sz1; cz += 64) {
        int32_t z0 = cz > sz0 ? cz : sz0, z1 = cz + 64 < sz1 ? cz + 64 : sz1;
        int32_t kb = clamp_int(z0 / TERRAIN_SHADING_BLOCK, 0, last);
        for (int32_t cx = sx0 & ~63; cx < sx1; cx += 64) {
            int32_t x0 = cx > sx0 ? cx : sx0, x1 = cx + 64 < sx1 ? cx + 64 : sx1;
            int32_t ka = clamp_int(x0 / TERRAIN_SHADING_BLOCK, 0, last);
            glBindTexture(GL_TEXTURE_2D, t->shading_textures[kb * t->shading_blocks + ka]);
            float u0 = shading_uv(t, x0, ka), u1 = shading_uv(t, x1, ka);
            float v0 = shading_uv(t, z0, kb), v1 = shading_uv(t, z1, kb);
            float px0 = place(x0, sx0), px1 = place(x1, sx0);
            float py0 = place(z0, sz0), py1 = place(z1, sz0);
            glBegin(GL_QUADS);
            square_quad(px0, py0, px1, py1, u0, v0, u1, v1);
            glEnd();
        }
    }
}

void terrain_compose_texture(Terrain *t, TextureId texture, int32_t tx, int32_t tz, int32_t n)
{
    if (!texture || !t->tile_map || n <= 0 || !kova_gl_context_current())
        return;
    int32_t size = t->texture_size;
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glViewport(0, 0, size, size);
    if (t->framebuffer) {
        gl_ext.bind_framebuffer(GL_FRAMEBUFFER_EXT, t->framebuffer);
        gl_ext.framebuffer_texture_2d(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                                      texture, 0);
        GLenum status = gl_ext.check_framebuffer_status(GL_FRAMEBUFFER_EXT);
        if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
            char text[64];
            snprintf(text, sizeof text, "Framebuffer error %x", (unsigned)status);
            msg_print(text);
            gl_ext.bind_framebuffer(GL_FRAMEBUFFER_EXT, 0);
            glDepthMask(GL_TRUE);
            return;
        }
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.5, 0.5, -0.5, 0.5, 0.5, 2);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    compose_tiles(t, tx, tz, n);
    if (t->decals.items)
        compose_decals(t, tx, tz, n);
    compose_shading(t, tx, tz, n);
    glDisable(GL_BLEND);

    if (t->framebuffer) {
        gl_ext.bind_framebuffer(GL_FRAMEBUFFER_EXT, 0);
        glBindTexture(GL_TEXTURE_2D, texture);
        gl_ext.generate_mipmap(GL_TEXTURE_2D);
        ground_array_update(t, texture);
    } else {
        glBindTexture(GL_TEXTURE_2D, texture);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, size, size);
    }
    glDepthMask(GL_TRUE);
}

// Slot (i, j) takes the texture that held its ground before, or one that scrolled out; only
// slots whose ground stayed in the window keep their readiness.
static void scroll_ring(Terrain *t, int r, int32_t dx, int32_t dz)
{
    if (dx == 0 && dz == 0)
        return;
    TextureId textures[TERRAIN_RING_SLOTS];
    int32_t layers[TERRAIN_RING_SLOTS], ready[TERRAIN_RING_SLOTS], stale[TERRAIN_RING_SLOTS];
    for (int32_t j = 0; j < 4; j++)
        for (int32_t i = 0; i < 4; i++) {
            int32_t si = ((i + dx) % 4 + 4) % 4, sj = ((j + dz) % 4 + 4) % 4;
            textures[i + 4 * j] = t->ring_textures[r][si + 4 * sj];
            layers[i + 4 * j] = t->ring_layers[r][si + 4 * sj];
            int inside = i + dx >= 0 && i + dx < 4 && j + dz >= 0 && j + dz < 4;
            int32_t from = inside ? i + dx + 4 * (j + dz) : 0;
            ready[i + 4 * j] = inside ? t->ring_slot_ready[r][from] : 0;
            stale[i + 4 * j] = inside ? t->ring_slot_stale[r][from] : 0;
        }
    memcpy(t->ring_textures[r], textures, sizeof textures);
    memcpy(t->ring_layers[r], layers, sizeof layers);
    memcpy(t->ring_slot_ready[r], ready, sizeof ready);
    memcpy(t->ring_slot_stale[r], stale, sizeof stale);
}

// On a field of 64 tiles the coarsest ring's window reaches past the field: slots there hold no
// ground, and nothing draws them.
static int slot_on_field(const Terrain *t, int r, const int32_t origin[2], int k)
{
    int32_t side = 1 << t->levels;
    return (origin[0] + k % 4) << r < side && (origin[1] + k / 4) << r < side;
}

// A missing slot first, coarse rings first; else the slot that went stale longest ago.
static void compose_one_ring_slot(Terrain *t)
{
    int first = first_ring();
    int32_t origin[2];
    for (int r = TERRAIN_RINGS - 1; r >= first; r--) {
        terrain_ring_origin(t, r, t->eye_cell, origin);
        for (int k = 0; k < TERRAIN_RING_SLOTS; k++) {
            if (t->ring_slot_ready[r][k])
                continue;
            t->ring_slot_ready[r][k] = 1;
            t->ring_slot_stale[r][k] = 0;
            if (!slot_on_field(t, r, origin, k))
                continue;
            terrain_compose_texture(t, t->ring_textures[r][k], (origin[0] + k % 4) << r,
                                    (origin[1] + k / 4) << r, 1 << r);
            return;
        }
    }
    int best_ring = -1, best_slot = 0;
    for (int r = first; r < TERRAIN_RINGS; r++)
        for (int k = 0; k < TERRAIN_RING_SLOTS; k++) {
            int32_t stale = t->ring_slot_stale[r][k];
            if (stale > 0 && (best_ring < 0 || stale < t->ring_slot_stale[best_ring][best_slot])) {
                best_ring = r;
                best_slot = k;
            }
        }
    if (best_ring < 0)
        return;
    terrain_ring_origin(t, best_ring, t->eye_cell, origin);
    t->ring_slot_stale[best_ring][best_slot] = 0;
    terrain_compose_texture(t, t->ring_textures[best_ring][best_slot],
                            (origin[0] + best_slot % 4) << best_ring,
                            (origin[1] + best_slot / 4) << best_ring, 1 << best_ring);
}

void terrain_update_ground_textures(Terrain *t)
{
    if (!t->heights || !t->block_textures || !t->block_dirty)
        return;
    if (!s_ati_decided) {
        s_ati_decided = 1;
        if (strstr(gl_renderer, "ATI Radeon X1270")) {
            ati_x1270_workaround = 1;
            kova_log("Working around ATI Radeon X1270 bug\n");
        }
    }
    int32_t old_origin[TERRAIN_RINGS][2];
    for (int r = 0; r < TERRAIN_RINGS; r++) {
        if (t->eye_cell[0] < -999999)
            old_origin[r][0] = old_origin[r][1] = far_origin;
        else
            terrain_ring_origin(t, r, t->eye_cell, old_origin[r]);
    }
    int32_t blocks = terrain_blocks_side(t);
    for (int32_t k = 0; k < blocks * blocks; k++) {
        if (!terrain_bit(t->block_dirty, k))
            continue;
        terrain_compose_texture(t, t->block_textures[k], k % blocks * TERRAIN_BLOCK_TILES,
                                k / blocks * TERRAIN_BLOCK_TILES, TERRAIN_BLOCK_TILES);
        terrain_bit_clear(t->block_dirty, k);
    }
    terrain_update_eye_cell(t);
    t->decals_drawn = 0;
    for (int r = TERRAIN_RINGS - 1; r >= 0; r--) {
        int32_t origin[2];
        terrain_ring_origin(t, r, t->eye_cell, origin);
        scroll_ring(t, r, origin[0] - old_origin[r][0], origin[1] - old_origin[r][1]);
    }
    compose_one_ring_slot(t);
}

void terrain_mark_ground_changed(Terrain *t, int32_t x0, int32_t z0, int32_t x1, int32_t z1)
{
    if (!t->block_dirty)
        return;
    int32_t blocks = terrain_blocks_side(t);
    int32_t a0 = clamp_int(x0 >> 7, 0, blocks - 1), a1 = clamp_int(x1 >> 7, 0, blocks - 1);
    int32_t b0 = clamp_int(z0 >> 7, 0, blocks - 1), b1 = clamp_int(z1 >> 7, 0, blocks - 1);
    for (int32_t b = b0; b <= b1; b++)
        for (int32_t a = a0; a <= a1; a++)
            terrain_bit_set(t->block_dirty, b * blocks + a);
    // Stamp 0 means current, so a change before the first frame still counts as one.
    int32_t stamp = t->frame ? t->frame : 1;
    for (int r = first_ring(); r < TERRAIN_RINGS; r++) {
        int32_t origin[2], span = 2 << r;
        terrain_ring_origin(t, r, t->eye_cell, origin);
        for (int k = 0; k < TERRAIN_RING_SLOTS; k++) {
            int32_t sx = (origin[0] + k % 4) * span, sz = (origin[1] + k / 4) * span;
            if (sx <= x1 && x0 <= sx + span && sz <= z1 && z0 <= sz + span &&
                !t->ring_slot_stale[r][k] && slot_on_field(t, r, origin, k))
                t->ring_slot_stale[r][k] = stamp;
        }
    }
}

static const Decal *decal_at(const Terrain *t, int32_t index)
{
    if (!t->decals.items || index < 0 || index >= t->decals.count)
        return nullptr;
    return (const Decal *)t->decals.items + index;
}

void terrain_invalidate_decal(Terrain *t, int32_t index)
{
    const Decal *d = decal_at(t, index);
    if (!d)
        return;
    float hx, hz;
    decal_half_sizes(d, &hx, &hz);
    terrain_mark_ground_changed(t, (int32_t)((d->x - hx) / t->spacing),
                                (int32_t)((d->z - hz) / t->spacing),
                                (int32_t)((d->x + hx) / t->spacing),
                                (int32_t)((d->z + hz) / t->spacing));
}

static int32_t grid_cell(const Terrain *t, float v)
{
    float cell = floorf(v / t->extent * (float)TERRAIN_DECAL_GRID);
    return (int32_t)fminf(fmaxf(cell, 0.0f), (float)(TERRAIN_DECAL_GRID - 1));
}

// The grid cells a decal's box touches: x from c[0] to c[1], z from c[2] to c[3].
static void decal_cells(const Terrain *t, const Decal *d, int32_t c[4])
{
    float hx, hz;
    decal_half_sizes(d, &hx, &hz);
    c[0] = grid_cell(t, d->x - hx);
    c[1] = grid_cell(t, d->x + hx);
    c[2] = grid_cell(t, d->z - hz);
    c[3] = grid_cell(t, d->z + hz);
}

static int32_t *list_items(const GrowArray *list)
{
    return (int32_t *)list->items;
}

// A full list drops the index, as a failed growth drops any element.
static void insert_ascending(GrowArray *list, int32_t index)
{
    int32_t at = 0;
    while (at < list->count && list_items(list)[at] <= index)
        at++;
    if (!kova_grow_array_append(list, nullptr))
        return;
    int32_t *items = list_items(list);
    memmove(items + at + 1, items + at, (size_t)(list->count - 1 - at) * sizeof *items);
    items[at] = index;
}

static void remove_first(GrowArray *list, int32_t index)
{
    int32_t *items = list_items(list);
    for (int32_t at = 0; at < list->count; at++)
        if (items[at] == index) {
            memmove(items + at, items + at + 1, (size_t)(list->count - 1 - at) * sizeof *items);
            list->count--;
            return;
        }
}

// Marks the ground under the decal, then applies change to the list of every cell it touches.
static void change_decal_cells(Terrain *t, int32_t index, void (*change)(GrowArray *, int32_t))
{
    const Decal *d = decal_at(t, index);
    if (!d)
        return;
    terrain_invalidate_decal(t, index);
    int32_t c[4];
    decal_cells(t, d, c);
    for (int32_t cz = c[2]; cz <= c[3]; cz++)
        for (int32_t cx = c[0]; cx <= c[1]; cx++)
            change(&t->decal_grid[cz * TERRAIN_DECAL_GRID + cx], index);
}

void terrain_decal_grid_add(Terrain *t, int32_t index)
{
    change_decal_cells(t, index, insert_ascending);
}

void terrain_decal_grid_remove(Terrain *t, int32_t index)
{
    change_decal_cells(t, index, remove_first);
}

void terrain_decal_grid_rebuild(Terrain *t)
{
    if (!t->decals.items)
        return;
    for (GrowArray &cell : t->decal_grid)
        cell.count = 0;
    for (int32_t k = 0; k < t->decals.count; k++)
        terrain_decal_grid_add(t, k);
}

// Both lists ascending; the result holds every index of either once.
static void merge_into(GrowArray *out, const GrowArray *a, const GrowArray *b)
{
    out->count = 0;
    const int32_t *x = list_items(a), *y = list_items(b);
    int32_t i = 0, j = 0;
    while (i < a->count || j < b->count) {
        int32_t next;
        if (j >= b->count || (i < a->count && x[i] < y[j]))
            next = x[i++];
        else if (i >= a->count || y[j] < x[i])
            next = y[j++];
        else {
            next = x[i++];
            j++;
        }
        if (out->count == 0 || list_items(out)[out->count - 1] != next)
            kova_grow_array_append(out, &next);
    }
}

const GrowArray *terrain_decals_in_rect(Terrain *t, float x0, float z0, float x1, float z1)
{
    if (!t->decals.items)
        return nullptr;
    int32_t cx0 = grid_cell(t, x0), cx1 = grid_cell(t, x1);
    int32_t cz0 = grid_cell(t, z0), cz1 = grid_cell(t, z1);
    if (cx0 == cx1 && cz0 == cz1)
        return &t->decal_grid[cz0 * TERRAIN_DECAL_GRID + cx0];
    GrowArray *merged = &t->decal_scratch[0], *other = &t->decal_scratch[1];
    merged->count = 0;
    for (int32_t cz = cz0; cz <= cz1; cz++)
        for (int32_t cx = cx0; cx <= cx1; cx++) {
            merge_into(other, merged, &t->decal_grid[cz * TERRAIN_DECAL_GRID + cx]);
            GrowArray *swap = merged;
            merged = other;
            other = swap;
        }
    return merged;
}
