// The texture manager: GL textures loaded by image name and cached.
#pragma once

#include <stdint.h>

typedef uint32_t TextureId; // the GL texture name; 0 means none

TextureId tex_load(const char *name);
