// What the texture manager's two files share; nothing outside them includes it.
#pragma once

#include "services/files/file_stream.h"
#include "services/gfx/texture.h"

// Uploads a whole chain as a new texture and counts its bytes; 0 without a GL context.
TextureId tex_upload_chain(const uint8_t *pixels, int32_t width, int32_t height, int channels,
                           int repeat_s, int repeat_t);

// Reads an animation after its "ANIM1" token and uploads its first frame; 0 when the file is
// refused, the reason posted.
TextureId tex_anim_load(Stream *stream, int repeat_s, int repeat_t);
void tex_anim_free(AnimatedTexture *anim); // its frames too

// Level bytes of a w x h level and the size of the next one down.
int32_t tex_level_bytes(int32_t width, int32_t height, int channels);
void tex_next_level(int32_t *width, int32_t *height);

