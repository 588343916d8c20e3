// The loading screen: a black window with the square splash in the middle, half the window
// high whatever its shape, the status text at the top left and the build tag at the bottom
// right, both sized by the window height.
#include "shell/loading_screen.h"

#include "platform/kova.h"
#include "services/gfx/font.h"
#include "services/util/memory.h"
#include "shell/scene.h"
#include "shell/widgets.h"

#include <GL/gl.h>

TextureId title_texture;

static const char BUILD_TAG[] = "2011-04-04 snapshot";
static const int STATUS_LINES = 25;     // the window height holds this many status lines
static const float TAG_LINES = 32.0f;   // and this many of the build tag's

void scene_draw_loading_screen(const char *text)
{
    if (text[0])
        kova_log("%s\n", text);
    if (!kova_gl_context_current())
        return;
    float hw = view_half_width, hh = view_half_height;
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glTranslatef(0.0f, 0.0f, -1.0f);
    widget_fill_rect(0.0f, 0.0f, 0.0f, 1.0f, -hw, -hh, hw, hh);

    if (title_texture) {
        float half = hh * 0.5f;
        glDisable(GL_BLEND);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, title_texture);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
        glBegin(GL_QUADS);
        glTexCoord2f(0.0f, 0.0f);
        glVertex3f(-half, half, 0.0f);
        glTexCoord2f(0.0f, 1.0f);
        glVertex3f(-half, -half, 0.0f);
        glTexCoord2f(1.0f, 1.0f);
        glVertex3f(half, -half, 0.0f);
        glTexCoord2f(1.0f, 0.0f);
        glVertex3f(half, half, 0.0f);
        glEnd();
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
    }

    if (text[0]) {
        widget_begin_text_frame(STATUS_LINES);
        font_draw_text(1.0f, 1.0f, 1.0f, 1.0f, text);
        widget_end();
    }

    loading_screen_draw_build_tag();
}

void loading_screen_draw_build_tag(void)
{
    if (!kova_gl_context_current())
        return;
    float hw = view_half_width, hh = view_half_height;
    glLoadIdentity();
    glTranslatef(hw, -hh, -1.0f);
    float s = 2.0f * hh / TAG_LINES;
    glScalef(s, s, s);
    font_draw_text_right_shadowed(0.75f, 0.75f, 0.75f, 1.0f, 0.0f, BUILD_TAG);
}

void loading_screen_show(const char *text)
{
    if (!main_window)
        return;
    WindowFrame *frame = kova_gl_begin_frame(main_window);
    if (!frame)
        return;
    view_set_projection(frame->width, frame->height);
    scene_draw_loading_screen(text);
    kova_gl_end_frame(main_window);
}
