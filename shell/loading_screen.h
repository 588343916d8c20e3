// The loading screen, also the title screen when no track is loaded: black, the splash image,
// a status text and the build tag.
#pragma once

#include "services/gfx/texture.h"

extern TextureId title_texture; // "!@title.ppm", loaded at start-up; 0 shows no splash

// One loading frame, after the caller's frame begin and projection and before its frame end.
// A text that is not empty is also logged; without a GL context only that happens.
void scene_draw_loading_screen(const char *text);
// The build tag at the window's bottom-right corner, 1/32 of the window high; leaves the
// modelview changed.
void loading_screen_draw_build_tag(void);
// A whole loading frame while the loader or race start works: nothing unless the main window
// gives a frame.
void loading_screen_show(const char *text);
