// Lens flares.
//
// Whether a flare shows is decided by the finished frame itself: the pixel at the flare's screen
// position must be bright in every channel (the sun's disc on the sky, not a rider's helmet in
// front of it), and the depth there must lie behind the flare (for the sun, behind nearly
// everything but the sky box). Near the window's edges the flare fades, so it does not pop when
// it leaves the view. Each element is a square on the plane z = -1 placed along the line from
// the flare through the screen centre, added onto the frame.
#include "shell/lens_flares.h"

#include "platform/kova.h"
#include "services/util/math_util.h"
#include "shell/scene.h"
#include "shell/settings.h"
#include "world/lighting.h"

#include <GL/gl.h>
#include <math.h>

static const float NEAR_PLANE = 0.25f;
static const float DEPTH_SCALE = 0.00020001f; // 1 / (far - near)

float scene_linear_depth(float z)
{
    return (1250.0f / (5000.0f - 4999.75f * z) - NEAR_PLANE) * DEPTH_SCALE;
}

// 1 inside the window, falling to 0 over the last M before an edge at +-half.
static float edge_fade(float s, float half, float m)
{
    float f = 1;
    if (s + half < m)
        f = (s + half) / m;
    else if (half - s < m)
        f = (half - s) / m;
    return clampf(f, 0, 1);
}

void lens_flare_test(LensFlare *flare, const float eye[3], const float orientation[9], int width,
                     int height)
{
    flare->visibility = 0;
    float v[3];
    for (int i = 0; i < 3; i++)
        v[i] = flare->directional ? flare->position[i] : flare->position[i] - eye[i];
    const float *o = orientation;
    float cx = v[0] * o[0] + v[1] * o[3] + v[2] * o[6];
    float cy = v[0] * o[1] + v[1] * o[4] + v[2] * o[7];
    float cz = v[0] * o[2] + v[1] * o[5] + v[2] * o[8];
    float hw = view_half_width, hh = view_half_height;
    // Written as sums that must not be negative, so a point behind the camera fails; a point
    // at the eye itself has no screen position.
    if (!(-cz > 0) || -cz * hw + cx < 0 || -cz * hw - cx < 0 || -cz * hh + cy < 0 ||
        -cz * hh - cy < 0)
        return;
    float sx = cx / -cz, sy = cy / -cz;
    flare->screen[0] = sx;
    flare->screen[1] = sy;
    if (!(hw > 0) || !(hh > 0))
        return;
    int px = (int)(clampf((sx + hw) / (2 * hw), 0, 1) * (float)width);
    int py = (int)(clampf((sy + hh) / (2 * hh), 0, 1) * (float)height);
    if (px < 0 || px >= width || py < 0 || py >= height)
        return;

    unsigned char rgb[3];
    float depth = 0;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(px, py, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    if (rgb[0] <= FLARE_BRIGHT_LEVEL || rgb[1] <= FLARE_BRIGHT_LEVEL ||
        rgb[2] <= FLARE_BRIGHT_LEVEL)
        return;
    glReadPixels(px, py, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    float h = scene_linear_depth(depth);
    float needed = flare->directional ? FLARE_SKY_DEPTH
                                      : clampf((-cz - NEAR_PLANE) * DEPTH_SCALE, 0, 1);
    if (h < needed)
        return;

    float m = (hw < hh ? hw : hh) / 32;
    float fx = edge_fade(sx, hw, m), fy = edge_fade(sy, hh, m);
    flare->visibility = fx < fy ? fx : fy;
}

static void draw_flare(const LensFlare *flare)
{
    float sx = flare->screen[0], sy = flare->screen[1];
    for (int e = 0; e < flare->element_count && e < LENS_FLARE_ELEMENTS; e++) {
        float u = flare->offset[e][0], v = flare->offset[e][1], s = flare->size[e];
        float x = v * sx + u * sy, y = v * sy - u * sx;
        glBindTexture(GL_TEXTURE_2D, flare->texture[e]);
        glColor4f(flare->visibility * flare->colour[e][0], flare->visibility * flare->colour[e][1],
                  flare->visibility * flare->colour[e][2], 1);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 1);
        glVertex3f(x - s, y + s, -1);
        glTexCoord2f(0, 0);
        glVertex3f(x - s, y - s, -1);
        glTexCoord2f(1, 0);
        glVertex3f(x + s, y - s, -1);
        glTexCoord2f(1, 1);
        glVertex3f(x + s, y + s, -1);
        glEnd();
    }
}

void scene_draw_lens_flares(const float eye[3], const float orientation[9])
{
    if (lens_flares.count <= 0 || !lens_flares.items || settings.lens_flare.index == 0 ||
        !kova_gl_context_current())
        return;
    int width, height;
    scene_window_size(&width, &height);
    LensFlare *all = (LensFlare *)lens_flares.items;
    for (int i = 0; i < lens_flares.count; i++)
        lens_flare_test(&all[i], eye, orientation, width, height);

    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDepthMask(GL_FALSE);
    for (int i = 0; i < lens_flares.count; i++)
        if (all[i].visibility > 0)
            draw_flare(&all[i]);
    glDepthMask(GL_TRUE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
}
