// Gradients: lines on the map with a height profile along them, the editor's aid for shaping
// jumps, ramps, berms and bowls. They live only in the editor and in the track's "edinfo" file.
#pragma once

#include "platform/kova.h"

#include <stdint.h>

struct Stream;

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

// The selected gradient, or null.
Gradient *editor_gradient_selected(void);
float editor_gradient_length(const Gradient *gradient);

// Appends the default gradient across the field's centre, selects and flattens it.
void editor_new_gradient(void);
// The selected gradient's profile becomes flat: (0, 0) and (length, 0), both Lines.
void editor_flatten_gradient(void);
// A copy of the selected gradient 10 ft to the side, selected; "No gradient selected" without one.
void editor_copy_gradient(void);
// The selected gradient's profile sampled from the ground under its line, thinned.
void editor_gradient_from_terrain(void);

// Along the selected gradient's profile; 0 without a selected gradient.
float editor_profile_height(float distance);
float editor_profile_slope(int k);
float editor_profile_curve(int k, float t);
// The selected gradient's height at a map point: extruded across the line, or around its start.
float editor_linear_gradient_height(float x, float z);
float editor_radial_gradient_height(float x, float z);

// The Gradient Placement and Gradient Edit tools: press, drag each tick, release.
void editor_gradient_placement_press(void);
void editor_gradient_placement_drag(void);
void editor_gradient_placement_release(void);
void editor_gradient_edit_click(void);
void editor_gradient_edit_drag(void);

// The track's "edinfo": written by saving (1 when it was), read at track load.
int editor_write_edinfo(void);
void editor_read_edinfo(void);
// The reader over an open stream; the caller closes it.
void editor_read_edinfo_stream(Stream *stream);
