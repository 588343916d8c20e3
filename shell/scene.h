// Scene drawing and the projection.
#pragma once

// The viewport over the window and the perspective projection; the identity modelview.
void view_set_projection(int width, int height);
