// The view of the frame being drawn, so that what lies wholly outside it need not be sent to GL.
#pragma once

// From the scene's camera: the eye, its 3 x 3 orientation stored row by row with the right, up
// and backward axes as columns, the half extents of the view at distance 1, and the near and
// far planes. Until view_frustum_clear every sphere test answers against this view.
void view_frustum_set(const float eye[3], const float orientation[9], float half_width,
                      float half_height, float near_plane, float far_plane);
void view_frustum_clear(void);

// 0 only when a view is set and the sphere lies wholly outside it; 1 otherwise.
int view_sphere_visible(const float centre[3], float radius);
