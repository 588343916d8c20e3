// View culling: a sphere against the frustum of the frame being drawn.
//
// The test runs in eye coordinates: x along the right axis, y along up, and the depth z along
// minus the backward axis. A side plane through the eye, such as x = w z, lies at a distance
// (x - w z) / sqrt(1 + w^2) from a point, so a sphere is outside when that exceeds its radius.
// Only the sphere's centre is turned, and a sphere that touches the view in any way is drawn;
// nothing that shows is ever left out.
#include "services/gfx/view_frustum.h"

#include <math.h>

// Set by the scene for each frame it draws, cleared at its end; other views draw everything.
static struct {
    int active;
    float eye[3];
    float axes[3][3]; // right, up, backward
    float half[2];    // half extents at distance 1 across and up
    float slant[2];   // sqrt(1 + half^2)
    float near_plane, far_plane;
} s_view;

void view_frustum_set(const float eye[3], const float orientation[9], float half_width,
                      float half_height, float near_plane, float far_plane)
{
    for (int i = 0; i < 3; i++) {
        s_view.eye[i] = eye[i];
        for (int axis = 0; axis < 3; axis++)
            s_view.axes[axis][i] = orientation[i * 3 + axis];
    }
    s_view.half[0] = half_width;
    s_view.half[1] = half_height;
    for (int k = 0; k < 2; k++)
        s_view.slant[k] = sqrtf(1 + s_view.half[k] * s_view.half[k]);
    s_view.near_plane = near_plane;
    s_view.far_plane = far_plane;
    s_view.active = 1;
}

void view_frustum_clear(void)
{
    s_view.active = 0;
}

int view_sphere_visible(const float centre[3], float radius)
{
    if (!s_view.active)
        return 1;
    float d[3] = {centre[0] - s_view.eye[0], centre[1] - s_view.eye[1], centre[2] - s_view.eye[2]};
    float e[3];
    for (int axis = 0; axis < 3; axis++)
        e[axis] = d[0] * s_view.axes[axis][0] + d[1] * s_view.axes[axis][1] +
                  d[2] * s_view.axes[axis][2];
    float depth = -e[2];
    if (depth + radius < s_view.near_plane || depth - radius > s_view.far_plane)
        return 0;
    for (int k = 0; k < 2; k++)
        if (fabsf(e[k]) - s_view.half[k] * depth > radius * s_view.slant[k])
            return 0;
    return 1;
}
