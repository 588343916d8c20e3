// Textures by name: loading, resampling to powers of two, dropping detail levels, uploading with
// the whole MIP chain, the cache with its generations, and the number plates.
//
// Generations. Everything loaded before the first track keeps stamp 0 and lives for the run
// (menus, HUD, fonts). Each track load advances texture_generation; whatever the new race asks
// for again is restamped, and the purge after loading deletes the rest of the old stamps.
//
// Without a GL context nothing is read or uploaded: every texture is 0, so loading and racing
// run headless at full speed.
#include "services/gfx/texture.h"

#include "services/gfx/gfx_test.h"

#include "platform/kova.h"
#include "services/files/file_layer.h"
#include "services/gfx/font.h"
#include "services/gfx/gl_ext.h"
#include "services/gfx/image.h"
#include "services/gfx/texture_local.h"
#include "services/util/memory.h"
#include "services/util/message.h"

#include <GL/gl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

GrowArray texture_cache;     // created by the first tex_load, kept for the run
GrowArray texture_anims;     // likewise
int32_t texture_memory_used;
int32_t frame_texture_change_count;
int32_t texture_generation;

// A power of two has one bit set, so clearing its lowest bit leaves zero: 64 & 63 is 0, but 96 &
// 95 is 64. Zero would pass that test, hence n > 0.
static int is_pow2(int32_t n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// Doubles from 1, so 100 gives 128 and 128 stays 128. The sides passed in are masked to 16 bits,
// so the result is at most 65536 and the shift cannot overflow.
static int32_t pow2_at_least(int32_t n)
{
    int32_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// Levels lie packed one behind the other, so this is also the step from one level's pixels to the
// next.
int32_t tex_level_bytes(int32_t width, int32_t height, int channels)
{
    return width * height * channels;
}

// Each side halves on its own and stops at 1: 256 x 64 runs down to 4 x 1, 2 x 1 and 1 x 1. The
// loops over a chain must all step this way, or their pixel pointers lose the level boundaries.
void tex_next_level(int32_t *width, int32_t *height)
{
    *width = *width > 1 ? *width / 2 : 1;
    *height = *height > 1 ? *height / 2 : 1;
}

static void caches_create(void)
{
    if (!texture_cache.items)
        mem_grow_array_create(&texture_cache, sizeof(TextureCacheEntry *));
    if (!texture_anims.items)
        mem_grow_array_create(&texture_anims, sizeof(AnimatedTexture *));
}

static TextureCacheEntry *cache_entry(int32_t i)
{
    return ((TextureCacheEntry **)texture_cache.items)[i];
}

// A name differing only in case still counts as a hit, so the file is not uploaded twice. 0 means
// a miss, as only nonzero ids are ever added.
static TextureId cache_find(const char *name)
{
    for (int32_t i = 0; i < texture_cache.count; i++) {
        TextureCacheEntry *entry = cache_entry(i);
        if (strcmp(entry->name, name) != 0) {
            if (strcasecmp(entry->name, name) != 0)
                continue;
            msg_printf("Warning: case mismatch on '%.900s'", name);
        }
        // Restamping is what saves an old entry from tex_purge. Its bytes are counted again
        // because the counter starts over with each track. Stamp 0 is left alone, so a menu
        // texture asked for during a race stays permanent.
        if (entry->generation != 0 && entry->generation != texture_generation) {
            entry->generation = texture_generation;
            texture_memory_used += entry->bytes;
        }
        return entry->id;
    }
    return 0;
}

static void cache_add(TextureId id, const char *name, int32_t bytes)
{
    size_t length = strlen(name);
    // The name sits directly behind the entry in the same block, so one free releases both.
    TextureCacheEntry *entry = (TextureCacheEntry *)mem_alloc(sizeof *entry + length + 1);
    entry->id = id;
    entry->generation = texture_generation;
    entry->bytes = bytes;
    entry->name = (char *)(entry + 1);
    memcpy(entry->name, name, length + 1);
    if (!kova_grow_array_append(&texture_cache, &entry))
        free(entry);
}

// The most common of the border colours, each channel in eight levels, as a clamped RGB
// texture's border; equal counts go to the first bin.
static void border_colour(const uint8_t *rgb, int32_t width, int32_t height, float colour[4])
{
    int32_t bins[512] = {};
    auto count = [&](int32_t x, int32_t y) {
        const uint8_t *p = rgb + ((size_t)y * (size_t)width + (size_t)x) * 3;
        // Only 255 reaches level 7; 254 already gives 6. The colour 255, 128, 0 has levels 7, 3
        // and 0 and lands in bin 7 * 64 + 3 * 8 + 0 = 472.
        bins[(p[0] * 7 / 255) * 64 + (p[1] * 7 / 255) * 8 + p[2] * 7 / 255]++;
    };
    // Corner pixels are counted by this loop and the next, so they weigh double.
    for (int32_t x = 0; x < width; x++) {
        count(x, 0);
        count(x, height - 1);
    }
    for (int32_t y = 0; y < height; y++) {
        count(0, y);
        count(width - 1, y);
    }
    int best = 0;
    for (int i = 1; i < 512; i++)
        if (bins[i] > bins[best])
            best = i;
    // Takes the bin index apart again: 472 gives 7, 3 and 0, so 1.0, about 0.43 and 0.0.
    colour[0] = (float)(best / 64) / 7.0f;
    colour[1] = (float)(best / 8 % 8) / 7.0f;
    colour[2] = (float)(best % 8) / 7.0f;
    colour[3] = 0;
}

// Reads the chain down to 1 x 1, so the block must hold every level. Each level's bytes go into
// texture_memory_used, from which tex_load derives the size of a cache entry.
TextureId tex_upload_chain(const uint8_t *pixels, int32_t width, int32_t height, int channels,
                           int repeat_s, int repeat_t)
{
    if (!kova_gl_context_current() || (channels != 3 && channels != 4))
        return 0;
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    // Plain clamping is set first: a driver that rejects clamp-to-edge below ignores that call and
    // keeps this setting.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, repeat_s ? GL_REPEAT : GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, repeat_t ? GL_REPEAT : GL_CLAMP);
    // Older errors are cleared so that the glGetError below reports on the clamp-to-edge calls
    // alone. When both directions repeat, neither call is made and the linear filter is chosen.
    gl_ext_clear_errors();
    if (!repeat_s)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    if (!repeat_t)
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A driver without clamp-to-edge is old enough to want the cheapest filter too.
    GLint filter = glGetError() == GL_NO_ERROR ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    float border[4] = {0, 0, 0, 0};
    if (channels == 3)
        border_colour(pixels, width, height, border);
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);

    GLenum format = channels == 4 ? GL_RGBA : GL_RGB;
    // With GL's default alignment of 4, a row of two RGB pixels would be read as 8 bytes instead
    // of its 6, skewing the small levels.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const uint8_t *level_pixels = pixels;
    // The loop must reach 1 x 1: with a MIP filter, GL treats a texture with missing levels as
    // incomplete and does not apply it.
    for (GLint level = 0;; level++) {
        glTexImage2D(GL_TEXTURE_2D, level, channels, width, height, 0, format, GL_UNSIGNED_BYTE,
                     level_pixels);
        int32_t bytes = tex_level_bytes(width, height, channels);
        texture_memory_used += bytes;
        level_pixels += bytes;
        if (width == 1 && height == 1)
            break;
        tex_next_level(&width, &height);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return id;
}

// Resamples to powers of two when needed, then leaves out up to drop top levels while both
// sides stay above 128, and uploads.
static TextureId tex_create_pow2(const uint8_t *pixels, int32_t width, int32_t height,
                                 int channels, int drop)
{
    // The flag is bit 16, above the size, so it has to be read before the mask removes it: 0x10100
    // is 256 wide and repeating.
    int repeat_s = (width & TEX_REPEAT) != 0;
    int repeat_t = (height & TEX_REPEAT) != 0;
    width &= 0xffff;
    height &= 0xffff;
    if (!image_size_ok(width, height))
        return 0;
    uint8_t *resampled = nullptr;
    if (!is_pow2(width) || !is_pow2(height)) {
        int32_t w = pow2_at_least(width), h = pow2_at_least(height);
        resampled = (uint8_t *)mem_alloc(image_chain_bytes(w, h, channels));
        for (int32_t y = 0; y < h; y++) {
            // Nearest sampling: when 96 rows grow to 128, row 100 copies row 100 * 96 / 128 = 75.
            // As y is below h, the source row stays below height.
            const uint8_t *row = pixels + (size_t)((int64_t)y * height / h) * (size_t)width * channels;
            uint8_t *out = resampled + (size_t)y * (size_t)w * channels;
            for (int32_t x = 0; x < w; x++)
                memcpy(out + (size_t)x * channels,
                       row + (size_t)((int64_t)x * width / w) * channels, (size_t)channels);
        }
        // Only the top level was resampled, so the smaller ones are built anew; the caller's no
        // longer match the new sizes.
        image_mip_chain(resampled, w, h, channels, 0);
        pixels = resampled;
        width = w;
        height = h;
    }
    // Dropping only moves the pointer on. 1024 x 512 with a drop of 3 loses two levels and stops
    // at 256 x 128, because 128 is not above 128.
    for (; drop > 0 && width > 128 && height > 128; drop--) {
        pixels += tex_level_bytes(width, height, channels);
        tex_next_level(&width, &height);
    }
    TextureId id = tex_upload_chain(pixels, width, height, channels, repeat_s, repeat_t);
    free(resampled);
    return id;
}

// Drops no levels, whatever texture_detail says, and bypasses the cache: tex_purge never deletes
// the result, so the id is the caller's to release.
TextureId tex_create(const uint8_t *pixels, int32_t width, int32_t height, int channels)
{
    if (!pixels || !kova_gl_context_current())
        return 0;
    return tex_create_pow2(pixels, width, height, channels, 0);
}

static int name_has(const char *name, const char *part)
{
    return strstr(name, part) != nullptr;
}

// The file's first word picks the reader, not its extension. Still images come back as pixels and
// go through tex_create_pow2; a sequence comes back as a finished id. Either way the id is cached
// under the name.
TextureId tex_load(const char *name)
{
    if (!name || !kova_gl_context_current())
        return 0;
    caches_create();
    // The mark is removed before the lookup, so both spellings share one entry and whichever loads
    // first decides the detail.
    int full_detail = name[0] == '!';
    if (full_detail)
        name++;
    TextureId id = cache_find(name);
    if (id)
        return id;

    Stream *stream = file_open(name, "rb");
    if (!stream) {
        if (debug_level)
            msg_printf("Can't open texture \"%.900s\"", name);
        return 0;
    }
    // The file name carries the wrapping: "x-hrepeat.png" repeats horizontally only,
    // "x-repeat.png" both ways.
    int repeat_both = name_has(name, "-repeat.");
    int repeat_s = repeat_both || name_has(name, "-hrepeat.");
    int repeat_t = repeat_both || name_has(name, "-vrepeat.");
    // The uploads below raise the counter, so the difference at the end is what this texture
    // really took, after resampling and dropped levels.
    int32_t memory_before = texture_memory_used;

    char magic[16] = "";
    int32_t width = 0, height = 0, channels = 0;
    uint8_t *pixels = nullptr;
    int own_format = 1; // the file's first word named one of the game's own formats
    if (file_scanf(stream, "%15s", magic) == 1 &&
        (strcmp(magic, "K7") == 0 || strcmp(magic, "K6") == 0)) {
        channels = magic[1] == '7' ? 4 : 3;
        pixels = image_read_predictive(magic, stream, channels, &width, &height);
    } else if (strcmp(magic, "P3") == 0 || strcmp(magic, "P6") == 0) {
        channels = 3;
        pixels = image_read_ppm(magic, stream, &width, &height);
    } else if (strcmp(magic, "ANIM1") == 0) {
        id = tex_anim_load(stream, repeat_s, repeat_t);
    } else {
        // A PNG's first word matches none of the names above, so it ends up here, as does an empty
        // file.
        own_format = 0;
    }
    file_close(stream);
    // The reader logged the reason without the file; this line names it.
    if (own_format && !pixels && !id)
        kova_log("Damaged texture '%.900s' (%s)\n", name, magic);
    if (!own_format)
        pixels = image_png_read(name, &width, &height, &channels);
    if (pixels) {
        if (!is_pow2(width) || !is_pow2(height))
            msg_printf("Warning: Non power of 2 texture '%.950s'", name);
        id = tex_create_pow2(pixels, width | (repeat_s ? TEX_REPEAT : 0),
                             height | (repeat_t ? TEX_REPEAT : 0), channels,
                             full_detail ? 0 : texture_detail);
        free(pixels);
    }
    // Failures are not cached, so the next request tries the file again.
    if (id)
        cache_add(id, name, texture_memory_used - memory_before);
    return id;
}

// The string belongs to the cache entry and is gone once tex_purge frees it.
const char *tex_name(TextureId id)
{
    for (int32_t i = 0; i < texture_cache.count; i++)
        if (cache_entry(i)->id == id)
            return cache_entry(i)->name;
    return nullptr;
}

// Keeps the remaining order and does not free the item itself; the caller does that first.
static void remove_item(GrowArray *array, int32_t i)
{
    void **items = (void **)array->items;
    memmove(items + i, items + i + 1, (size_t)(array->count - i - 1) * sizeof *items);
    array->count--;
}

// Textures go first, because the second loop recognises an orphaned animation by tex_name no
// longer finding its id.
void tex_purge(void)
{
    // Runs downwards because remove_item shifts the items above i, which have been visited by
    // then.
    for (int32_t i = texture_cache.count - 1; i >= 0; i--) {
        TextureCacheEntry *entry = cache_entry(i);
        if (entry->generation == 0 || entry->generation == texture_generation)
            continue;
        if (debug_level)
            msg_printf("deleting tid %d (%.900s)", (int)entry->id, entry->name);
        GLuint id = entry->id;
        if (kova_gl_context_current())
            glDeleteTextures(1, &id);
        free(entry);
        remove_item(&texture_cache, i);
    }
    for (int32_t i = texture_anims.count - 1; i >= 0; i--) {
        AnimatedTexture *anim = ((AnimatedTexture **)texture_anims.items)[i];
        if (tex_name(anim->id))
            continue;
        if (debug_level)
            msg_printf("deleting anim %d for tid %d", (int)i, (int)anim->id);
        tex_anim_free(anim);
        remove_item(&texture_anims, i);
    }
}

void tex_test_forget_all(void)
{
    // The stamp -1 differs from both 0 and the temporary generation -2, so the purge takes the
    // permanent entries too.
    for (int32_t i = 0; i < texture_cache.count; i++)
        cache_entry(i)->generation = -1;
    texture_generation = -2;
    tex_purge();
    texture_generation = 0;
    texture_memory_used = 0;
}

// The outermost ring of one level back to transparent white, so a plate never bleeds.
static void clear_edges(uint8_t *rgba, int32_t width, int32_t height)
{
    // White under zero alpha, since filtering mixes colour as well; black would put a dark rim
    // around the text.
    static const uint8_t clear[4] = {255, 255, 255, 0};
    // On levels with a side of 1 or 2 the ring covers everything, leaving them fully transparent.
    for (int32_t x = 0; x < width; x++) {
        memcpy(rgba + (size_t)x * 4, clear, 4);
        memcpy(rgba + ((size_t)(height - 1) * (size_t)width + (size_t)x) * 4, clear, 4);
    }
    for (int32_t y = 0; y < height; y++) {
        memcpy(rgba + (size_t)y * (size_t)width * 4, clear, 4);
        memcpy(rgba + ((size_t)y * (size_t)width + (size_t)(width - 1)) * 4, clear, 4);
    }
}

TextureId tex_create_text(const char *text, int32_t width, int32_t height)
{
    int repeat_s = (width & TEX_REPEAT) != 0;
    int repeat_t = (height & TEX_REPEAT) != 0;
    width &= 0xffff;
    height &= 0xffff;
    // A chain size of 0 ends the call below, before anything is allocated.
    size_t bytes = image_chain_bytes(width, height, 4);
    if (!text || !bytes || !kova_gl_context_current())
        return 0;
    uint8_t *pixels = (uint8_t *)mem_alloc(bytes);
    for (size_t i = 0; i < bytes; i += 4) {
        pixels[i] = pixels[i + 1] = pixels[i + 2] = 255;
        pixels[i + 3] = 0;
    }
    font_render_to_image(pixels, width, height, 1, 1, 1, 1, text);
    image_mip_chain_rgba(pixels, width, height);
    uint8_t *level = pixels;
    // Edges are cleared per level after the chain is built, since averaging can bring text from
    // further in back to the edge of a smaller level. The walk uses copies, as the upload still
    // needs the full size.
    for (int32_t w = width, h = height;;) {
        clear_edges(level, w, h);
        level += tex_level_bytes(w, h, 4);
        if (w == 1 && h == 1)
            break;
        tex_next_level(&w, &h);
    }
    TextureId id = tex_upload_chain(pixels, width, height, 4, repeat_s, repeat_t);
    free(pixels);
    return id;
}
