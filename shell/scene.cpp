// Scene drawing and the projection. Built so far: the projection, which every 2-D frame relies
// on; the world itself comes with the scene.
#include "shell/scene.h"

#include "platform/kova.h"
#include "shell/settings.h"

#include <GL/gl.h>
#include <math.h>

float view_half_width, view_half_height;
int billboard_lookahead = 8;

static const double NEAR_PLANE = 0.25;
static const double FAR_PLANE = 5000.0;

void view_set_projection(int width, int height)
{
    // The angle spans the width of a 4:3 area; a wider window sees more at the sides.
    float a = (float)(settings.fov.value * M_PI / 360.0);
    if (height > 0 && (float)width / (float)height > 4.0f / 3.0f) {
        view_half_height = tanf(a) * 0.75f;
        view_half_width = view_half_height * (float)width / (float)height;
    } else {
        view_half_width = tanf(a);
        view_half_height = width > 0 ? view_half_width * (float)height / (float)width : 0.0f;
    }
    if (!kova_gl_context_current())
        return;
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    double x = view_half_width * NEAR_PLANE, y = view_half_height * NEAR_PLANE;
    glFrustum(-x, x, -y, y, NEAR_PLANE, FAR_PLANE);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}
