// Lens flares: the track's sun and bright points, tested against the finished frame and drawn as
// additive quads along the line through the screen centre.
#pragma once

struct LensFlare;

enum { FLARE_BRIGHT_LEVEL = 223 }; // every channel of the flare's pixel must be above this
inline constexpr float FLARE_SKY_DEPTH = 0.4f; // a flare at infinity needs nothing nearer

// Eye distance between the near and far planes mapped to 0..1, from a depth-buffer value.
float scene_linear_depth(float z);

// The flare's screen position and its visibility from the frame read back at that pixel: 0
// hidden, fading to 0 near the window's edges, else 1. width and height are the window's.
void lens_flare_test(LensFlare *flare, const float eye[3], const float orientation[9], int width,
                     int height);

// Tests and draws every flare of the track; nothing with "Enable Lens Flares" off. Called by the
// scene last, with the identity modelview and the depth function GL_ALWAYS.
void scene_draw_lens_flares(const float eye[3], const float orientation[9]);
