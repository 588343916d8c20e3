// The menu and HUD picture tests' window and data.
#include "tests/shell/shell_screen.h"

#include "services/files/file_test.h"
#include "services/gfx/font.h"
#include "services/gfx/texture.h"
#include "shell/frame_loop.h"
#include "shell/hud.h"
#include "shell/scene.h"
#include "tools/sample_fonts.h"
#include "tools/sample_hud.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <stdlib.h>

// Opens the window at the fixture's size, writes the sample data and loads fonts and HUD textures
// from it, so a test starts with a cleared view ready to draw on.
void ShellScreen::SetUp()
{
    width = W;
    height = H;
    GlContext::SetUp();
    // A skip or fatal failure in the base only ends the base's own SetUp, so it has to be asked
    // for here before GL is used.
    if (IsSkipped() || HasFatalFailure())
        return;
    // A fixture that named its data folder beforehand keeps it, and its home folder setting too.
    if (data.empty()) {
        data = dir.file("data");
        setenv("XDG_DATA_HOME", dir.file("home").c_str(), 1);
    }
    // The fonts and HUD images, loaded once: the fonts keep their pixels for good.
    ASSERT_TRUE(sample_write_fonts(data.c_str()));
    ASSERT_TRUE(sample_write_hud(data.c_str()));
    setenv("RK_HOME", data.c_str(), 1);
    // Comes after RK_HOME is set and before the first load, so that files are looked up in the new
    // folder.
    file_layer_reset();
    font_init_all();
    ASSERT_NE(font_main.texture, 0u);
    tach_texture = tex_load("!@tach.png");
    shifter_texture = tex_load("!@shifter.png");
    pitboard_texture = tex_load("!@pitboard.png");
    ASSERT_NE(tach_texture, 0u);
    ASSERT_NE(shifter_texture, 0u);
    ASSERT_NE(pitboard_texture, 0u);
    ASSERT_EQ(frame->width, W);
    ASSERT_EQ(frame->height, H);
    window_width = W;
    window_height = H;
    clear_view();
}

void ShellScreen::TearDown()
{
    file_layer_reset();
    // Without a frame there is no window to take down.
    if (frame)
        GlContext::TearDown();
}

void ShellScreen::clear_view()
{
    glViewport(0, 0, W, H);
    glEnable(GL_CULL_FACE); // as the game has it: every quad must face the viewer
    glEnable(GL_DEPTH_TEST);
    glClearColor(0.1f, 0.2f, 0.4f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    view_set_projection(W, H);
}

Shot ShellScreen::shot()
{
    return {gl_screenshot(W, H), W, H};
}

void ShellScreen::expect_like_stored(const Shot &shot, const char *name)
{
    ::expect_like_stored(shot.rgb, W, H, RK_TEST_DATA, name);
}

const uint8_t *Shot::pixel(int x, int y) const
{
    // Row 0 is the top one, with 3 bytes a pixel and no padding.
    return &rgb[((size_t)y * (size_t)width + (size_t)x) * 3];
}

int Shot::brightness(int x, int y) const
{
    const uint8_t *p = pixel(x, y);
    return (p[0] + p[1] + p[2]) / 3;
}

// The right and bottom bounds are left out of the count, so equal bounds give 0.
long shot_changes(const Shot &a, const Shot &b, int x0, int y0, int x1, int y1)
{
    long n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            const uint8_t *p = a.pixel(x, y), *q = b.pixel(x, y);
            // The three channel differences are summed: 8 in each makes 24 and is let pass as
            // rendering noise, 25 counts as one changed pixel.
            n += abs(p[0] - q[0]) + abs(p[1] - q[1]) + abs(p[2] - q[2]) > 24;
        }
    return n;
}
