// Scene drawing and the projection: one call draws the 3-D world of a frame for a camera.
#pragma once

#include "services/util/sim_constants.h"
#include "world/billboards.h" // billboard_lookahead

// The half extents of the view at distance 1, from the last projection; the 2-D frames of the
// menus, HUD and loading screen lie on the plane z = -1 with them. 0 before the first one.
extern float view_half_width, view_half_height;

// The camera of the last scene drawn: the eye, and a 3 x 3 matrix row by row whose columns are
// the camera's right, up and backward axes (it looks along minus the third). The velocity is the
// camera code's, for the engine sounds.
extern float camera_position[3];
extern float camera_orientation[9];
extern float camera_velocity[3];

// Per slot, from the last scene: 1 opaque, below 1 drawn in the transparent pass with that alpha.
extern float rider_fade[MAX_RIDERS];

enum { SKY_BOX_SCALE = 2886 }; // half side of the sky cube: its corners lie inside the far plane

// The viewport over the window and the perspective projection from the field of view setting;
// the identity modelview. The half extents are set also without a GL context.
void view_set_projection(int width, int height);

// Draws the world from eye with orientation (as camera_orientation). shown_slot is drawn as
// the viewed rider, -1 for none. The caller has begun the frame. Without a GL context only the
// camera state, the flaggers and the terrain's eye are updated.
void scene_draw_world(const float eye[3], const float orientation[9], int shown_slot);

// The window's size as the frame loop got it, else the current viewport's. Needs the GL context.
void scene_window_size(int *width, int *height);

// The first slot of the local player that has a bike, or -1.
int scene_player_slot(void);
// The fade of the rider in slot for this frame, as the rider passes use it; player_slot from
// scene_player_slot.
float scene_rider_fade(int slot, int player_slot);
// The flaggers' billboards for the current tick and standings, and the gates' caution flags.
void scene_animate_flaggers(void);
