// The HUD over the 3-D view and the text overlay shown in every mode.
#pragma once

#include "services/gfx/texture.h"

extern int draw_fps, draw_time, draw_ping, draw_render_stats; // overlay switches
extern TextureId tach_texture, shifter_texture, pitboard_texture;

void hud_draw(int viewed_slot);
void hud_draw_overlay(int viewed_slot);
