// The texture manager: every texture by file name, uploaded with its MIP chain and cached with
// a generation stamp; animated ".seq" textures; the number-plate textures.
#pragma once

#include "services/util/render_params.h" // texture_detail

#include "platform/kova.h"

#include <stdint.h>

typedef uint32_t TextureId; // the GL texture name; 0 is none

// Width and height arguments: set, the texture repeats that way; clear, it is clamped.
enum { TEX_REPEAT = 0x10000 };

struct TextureCacheEntry {
    TextureId id;
    int32_t generation; // 0: loaded before the first track, kept for the run
    int32_t bytes;      // texture memory counted for it
    char *name;         // as asked for, without a leading "!"; part of the entry's block
};

struct AnimationFrame {
    int32_t width;
    int32_t height;
    int32_t channels;
    uint8_t *pixels; // with MIP chain
};

struct AnimatedTexture {
    TextureId id;
    int32_t length;          // sequence entries
    int32_t frame_on_show;   // frame index now in the texture
    int32_t ticks_per_frame; // above 0
    int32_t loop;
    int32_t start_tick;
    int32_t stopped;
    int32_t frame_count;
    AnimationFrame *frames;
    int32_t *sequence; // frame indexes, each below frame_count
};

extern GrowArray texture_cache;  // TextureCacheEntry pointers in load order
extern GrowArray texture_anims;  // AnimatedTexture pointers
extern int32_t texture_memory_used; // bytes uploaded this generation; the track loader zeroes it
extern int32_t texture_generation;  // advanced by the track loader at each track load
// Texture binds of the frame: the scene zeroes it, the drawing code counts its binds.
extern int32_t frame_texture_change_count;

// By file name; "!" first loads at full detail. The same id for the same name after the first
// load. 0 on failure, or when no GL context is current.
TextureId tex_load(const char *name);
// From pixels with MIP chain (3 or 4 channels); the caller keeps the pixels.
TextureId tex_create(const uint8_t *pixels, int32_t width, int32_t height, int channels);
// An RGBA plate showing text in white in the numbers font, transparent around it.
TextureId tex_create_text(const char *text, int32_t width, int32_t height);
const char *tex_name(TextureId id); // null when not cached

void tex_animate(int32_t tick);
void tex_anim_start(TextureId id, int32_t tick);
AnimatedTexture *tex_anim_stop(TextureId id); // null when id is not animated

// Deletes the textures of older generations, and the animations of deleted textures.
void tex_purge(void);
