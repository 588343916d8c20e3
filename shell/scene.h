// Scene drawing and the projection.
#pragma once

// The half extents of the view at distance 1, from the last projection; the 2-D frames of the
// menus, HUD and loading screen lie on the plane z = -1 with them. 0 before the first one.
extern float view_half_width, view_half_height;

// How far ahead in the sorted billboards one with the same texture may be drawn early; kept in
// the config file.
extern int billboard_lookahead;

// The viewport over the window and the perspective projection from the field of view setting;
// the identity modelview. The half extents are set also without a GL context.
void view_set_projection(int width, int height);
