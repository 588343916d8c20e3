// Billboards: camera-facing textured quads standing on a point (trees and signs, the flaggers and
// every roost particle), the "billboards" file, and their depth-sorted drawing.
#pragma once

#include "services/gfx/texture.h"

#include <stdint.h>

// How far ahead in the sorted billboards one with the same texture may be drawn early; kept in
// the config file.
extern int billboard_lookahead;

// A camera-facing quad standing on a point; width = height x aspect, a = 0 hides it.
struct Billboard {
    float x, y, z; // y absolute
    float height;
    float height_above_ground;
    float aspect;
    int32_t sort_key; // written by the drawing each frame
    TextureId texture;
    uint8_t r, g, b, a;
    // The texture's name as given, without a colour prefix; interned, null for none. The saver
    // writes it, so a texture that failed to load here keeps its reference in the file.
    const char *texture_file;
};

extern int32_t frame_billboard_count; // billboards drawn in the last frame

// Appends to billboards, with two entries of billboard_sort_list: white and opaque, or the colour
// of a "#rrggbb#" prefix of name; standing on the ground. The index, or the previous last one
// when an array cannot grow. name may be null (no texture).
int billboard_add(float x, float height_above_ground, float z, float height, float aspect,
                  const char *name);

struct Stream;
// Lines "[ x height_above_ground z ] height aspect name" while they scan; the count added.
int billboards_read(Stream *in);
// Writes "@" + track_dir + "/billboards"; 0 when it cannot (posted).
int billboard_save(void);
// Writes the track's own billboards (from first_track_billboard on) to path, as billboard_save.
int billboard_write(const char *path);

// The billboards to draw this frame, far to near and grouped by texture, into the first half of
// billboard_sort_list; their count, 0 when the view is vertical. right gets the horizontal right
// vector they face the camera along. Needs no GL context.
int billboards_sort(const float eye[3], const float orientation[9], float right[3]);
// The scene's billboard step: sorts the billboards in front of the eye far to near, groups those
// of one texture where that changes nothing on screen (billboard_lookahead places ahead), and draws
// them facing the camera. orientation: 3 x 3, row by row, columns right, up and backward. Needs the
// GL context.
void billboards_draw(const float eye[3], const float orientation[9]);
