// The loading screen, also the title screen when no track is loaded.
#pragma once

#include "services/gfx/texture.h"

extern TextureId title_texture;

// One loading frame between the caller's frame begin and end; text may be empty.
void scene_draw_loading_screen(const char *text);
