// The texture manager. Nothing is loaded yet: every name gives no texture, which every caller
// already handles as a missing image.
#include "services/gfx/texture.h"

TextureId tex_load(const char *name)
{
    (void)name;
    return 0;
}
