// Gradients: lines on the map with a height profile along them, the editor's aid for shaping
// jumps, ramps, berms and bowls. They live only in the editor and in the track's "edinfo" file.
#pragma once

#include "platform/kova.h"

#include <stdint.h>

struct ProfilePoint {
    float distance; // ft along the line from its start
    float height;   // ft
};

// The type stored with point k shapes the segment from point k to point k + 1.
enum SegmentType { SEGMENT_LINE, SEGMENT_CURVE };

struct Gradient {
    float x0, z0; // the line's start on the map, ft
    float x1, z1; // its end
    GrowArray points; // of ProfilePoint, in increasing distance
    GrowArray types;  // of uint8_t SegmentType, one per point
};

// Of Gradient; appended to and never shrunk while the track is loaded.
extern GrowArray editor_gradients;

// An empty array for a newly loaded track, and its release with every gradient's arrays.
void editor_gradients_create(void);
void editor_gradients_free(void);

// The selected gradient's profile becomes flat: (0, 0) and (length, 0), both Lines.
void editor_flatten_gradient(void);
// The track's "edinfo" into editor_gradients; a missing file leaves no gradients.
void editor_read_edinfo(void);
