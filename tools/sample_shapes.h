// The sample collision shapes: the seven bike part shapes the definitions name, the starting
// gate's and those of the statue models (tuff block, tyre, banner frame).
#pragma once

// The starting gate's panel, from its hinge at the statue's origin toward the riders (ft).
inline constexpr float GATE_PANEL_LENGTH = 2.4f;

// Writes every sample ".shp" file into folder (made as needed); 1 / 0, the reason logged.
int sample_write_shapes(const char *folder);
