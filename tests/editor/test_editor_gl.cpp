// The editor's panel on screen: drawn where its rects say, over a shaded strip at the left edge,
// with the current tool's button lit and the map beside it left alone.
#include "editor/editor.h"
#include "editor/editor_panel.h"
#include "editor/editor_undo.h"
#include "services/files/file_test.h"
#include "services/gfx/font.h"
#include "shell/frame_loop.h"
#include "shell/scene.h"
#include "tests/services/gl_context.h"
#include "tools/sample_fonts.h"
#include "world/terrain.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <vector>

namespace {

const int W = 320, H = 240;

struct PanelOnScreen : GlContext {
    Terrain field = {};
    std::vector<float> heights = std::vector<float>(9 * 9, 1.0f);
    std::vector<uint8_t> shading = std::vector<uint8_t>(9 * 9 * 3, 128);

    void SetUp() override
    {
        GlContext::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        std::string data = dir.file("data");
        ASSERT_TRUE(sample_write_fonts(data.c_str()));
        setenv("RK_HOME", data.c_str(), 1);
        setenv("XDG_DATA_HOME", dir.file("home").c_str(), 1);
        file_layer_reset();
        font_init_all();
        window_width = W;
        window_height = H;
        field.samples = 9;
        field.spacing = 8;
        field.extent = 64;
        field.heights = heights.data();
        field.shading = shading.data();
        editor_load_track_state(nullptr, &field);
        glEnable(GL_CULL_FACE); // as the game has it: every quad must face the viewer
        glClearColor(0.2f, 0.4f, 0.8f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override
    {
        editor_free_track_state();
        for (WidgetRect *const *rect = editor_panel_widgets; *rect; rect++)
            **rect = WidgetRect{-1, -1, -1, -1};
        // The number fonts keep their pixels; the next test builds them again.
        for (Font *font : {&font_numbers, &font_numbers_condensed}) {
            free(font->pixels);
            font->pixels = nullptr;
        }
        file_layer_reset();
        GlContext::TearDown();
    }
};

int blue_at(const std::vector<uint8_t> &shot, int x, int y)
{
    return shot[((size_t)y * W + (size_t)x) * 3 + 2];
}

int brightness_at(const std::vector<uint8_t> &shot, int x, int y)
{
    const uint8_t *p = &shot[((size_t)y * W + (size_t)x) * 3];
    return (p[0] + p[1] + p[2]) / 3;
}

TEST_F(PanelOnScreen, DrawnWhereItsRectsAre)
{
    view_set_projection(W, H);
    editor_panel_draw();
    std::vector<uint8_t> shot = gl_screenshot(W, H);

    // The shade halves the clear colour across 21 of 64 units of the height; the map beyond
    // keeps it.
    int edge = 21 * H / 64;
    EXPECT_NEAR(blue_at(shot, 1, H - 2), 102, 3);
    EXPECT_NEAR(blue_at(shot, edge - 2, H - 2), 102, 3);
    EXPECT_NEAR(blue_at(shot, edge + 4, H - 2), 204, 3);
    EXPECT_NEAR(blue_at(shot, W - 2, 2), 204, 3);

    // The current tool's button is lit, the next one not, each probed at its rect's right end.
    const WidgetRect &raise = editor_tool_buttons[EDITOR_RAISE].rect;
    const WidgetRect &lower = editor_tool_buttons[EDITOR_LOWER].rect;
    EXPECT_GT(brightness_at(shot, raise.x1 - 3, (raise.y0 + raise.y1) / 2), 150);
    EXPECT_LT(brightness_at(shot, lower.x1 - 3, (lower.y0 + lower.y1) / 2), 150);
    EXPECT_EQ(editor_dummy_button.rect.x1, (int)(20.5f * H / 64));
}

TEST_F(PanelOnScreen, EveryToolsRowsDrawInTheFrame)
{
    view_set_projection(W, H);
    for (int mode = 0; mode < EDITOR_MODES; mode++) {
        editor_state.mode = mode;
        editor_draw();
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << mode;
    }
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1) << "every frame pushed is popped";
}

} // namespace
