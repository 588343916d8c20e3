// Scene drawing and the projection. Built so far: only the viewport, so the window is cleared
// over its whole size; the projection comes with the scene.
#include "shell/scene.h"

#include <GL/gl.h>

void view_set_projection(int width, int height)
{
    glViewport(0, 0, width, height);
}
