// The HUD and overlays. Nothing is drawn yet; the switches and images the HUD will use exist.
#include "shell/hud.h"

int draw_fps = 0;
int draw_time = 0;
int draw_ping = 1;
int draw_render_stats = 0;
TextureId tach_texture, shifter_texture, pitboard_texture;

void hud_draw(int viewed_slot)
{
    (void)viewed_slot;
}

void hud_draw_overlay(int viewed_slot)
{
    (void)viewed_slot;
}
