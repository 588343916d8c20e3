// The terrain brushes: Raise, Lower, Smooth, Smudge, Snap and the gradient paint tools, applied
// at the cursor while the left button is held on the map.
#pragma once

enum {
    EDITOR_BRUSH_PERIOD = 32, // ticks between applications of a held brush
    EDITOR_SNAP_PERIOD = 16,
};

// Every tick of a held stroke: the first tick and then every period apply once.
void editor_brush_tick(void);
void editor_snap_tick(void);

// One application of the current brush tool at map point (x, z), and one Snap there.
void editor_brush_apply(float x, float z);
void editor_snap_apply(float x, float z);
