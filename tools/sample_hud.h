// The sample HUD and splash images: tachometer dial, gear shifter grid, pitboard, title screen,
// and the roost particle.
#pragma once

// "tach.png", "shifter.png", "pitboard.png", "title.ppm" and "roost.png" in folder; 1 / 0.
int sample_write_hud(const char *folder);
