// The editor's panel on screen: drawn where its rects say, over a shaded strip at the left edge,
// with the current tool's button lit and the map beside it left alone.
#include "editor/editor.h"
#include "tests/editor/editor_gl_fixture.h"
#include "editor/editor_objects.h"
#include "editor/editor_panel.h"
#include "editor/editor_undo.h"
#include "services/files/file_test.h"
#include "services/gfx/font.h"
#include "shell/frame_loop.h"
#include "shell/scene.h"
#include "tests/services/gl_context.h"
#include "tools/sample_fonts.h"
#include "tools/sample_track.h"
#include "world/terrain.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <math.h>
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
        editor_gl_forget();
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

// The sample track loaded with a decal of its dirt texture (textures need the context): what the
// Decals tool places, moves and deletes is what the terrain's writer saves and the loader reads.
struct DecalsOnTheSampleTrack : GlContext {
    void SetUp() override
    {
        GlContext::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        std::string data = dir.file("data");
        ASSERT_EQ(sample_write_track(data.c_str()), 1);
        write_text_file(data + "/" + SAMPLE_TRACK + "/decals",
                        "[300 300] 0.5 4 1 @rabbithill/dirt.png\n");
        setenv("RK_HOME", data.c_str(), 1);
        setenv("XDG_DATA_HOME", dir.file("home").c_str(), 1);
        file_layer_reset();
        window_width = W;
        window_height = H;
        editor_zoom.value = 1;
        load();
    }
    void TearDown() override
    {
        editor_free_track_state();
        terrain_free(&terrain_record);
        editor_orientation.index = ORIENT_FLOW;
        file_layer_reset();
        GlContext::TearDown();
    }
    static void load()
    {
        editor_free_track_state();
        ASSERT_EQ(terrain_load(&terrain_record, "@rabbithill"), 1);
        editor_load_track_state(nullptr, &terrain_record);
    }
    static const Decal &decal(int i) { return ((const Decal *)terrain_record.decals.items)[i]; }
    static void cursor_to(float x, float z)
    {
        float scale = editor_map_scale();
        cursor_x = (int)lroundf((x - editor_state.view_center[0]) / scale) + W / 2;
        cursor_y = (int)lroundf((z - editor_state.view_center[1]) / scale) + H / 2;
    }
};

TEST_F(DecalsOnTheSampleTrack, PlacedMovedAndDeletedDecalsSaveAndReadBack)
{
    ASSERT_EQ(terrain_record.decals.count, 1);
    TextureId dirt = decal(0).texture;
    ASSERT_NE(dirt, 0u);
    editor_select_tool(EDITOR_DECALS);
    editor_orientation.index = ORIENT_COPY;
    cursor_to(340, 310);
    editor_decal_click();
    // The cursor exactly on the first decal: the next one goes ahead along its heading.
    editor_state.view_center[0] = editor_state.view_center[1] = 300;
    cursor_x = W / 2;
    cursor_y = H / 2;
    editor_state.selected_decal = 0;
    editor_place_decal(1);
    ASSERT_EQ(terrain_record.decals.count, 3);
    cursor_to(200, 200); // the first one moves
    editor_state.selected_decal = 0;
    editor_state.drag_handle = HANDLE_MOVE;
    editor_decal_drag();
    cursor_to(340, 310);
    editor_delete_decals(0);
    ASSERT_EQ(terrain_record.decals.count, 2);
    std::vector<Decal> kept = {decal(0), decal(1)};

    ASSERT_EQ(terrain_save(&terrain_record, "@rabbithill"), 1);
    load();
    ASSERT_EQ(terrain_record.decals.count, 2);
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(decal(i).x, kept[i].x, 1e-4);
        EXPECT_NEAR(decal(i).z, kept[i].z, 1e-4);
        EXPECT_NEAR(decal(i).angle, 0.5f, 1e-5);
        EXPECT_EQ(decal(i).texture, dirt);
        EXPECT_TRUE(isfinite(decal(i).x) && isfinite(decal(i).z));
    }
    EXPECT_NEAR(decal(1).x, 300 + sinf(0.5f) * 4 * 0.75f, 1e-3);
}

} // namespace
