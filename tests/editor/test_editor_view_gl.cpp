// The editor's view of the sample track on screen, and its POV-Ray export rendered by POV-Ray:
// the ground straight from above where the view says, the overlays and statues over it, and a
// scene that the ray tracer reads without an error.
#include "editor/editor.h"
#include "tests/editor/editor_gl_fixture.h"
#include "editor/editor_gradients.h"
#include "editor/editor_panel.h"
#include "editor/editor_save.h"
#include "editor/editor_undo.h"
#include "services/files/file_test.h"
#include "services/gfx/font.h"
#include "services/gfx/gl_ext.h"
#include "services/util/render_params.h"
#include "shell/frame_loop.h"
#include "tests/services/gl_context.h"
#include "tests/world/track_fixtures.h"
#include "tools/sample_data.h"
#include "tools/sample_track.h"
#include "world/statues.h"
#include "world/terrain.h"
#include "world/track_loader.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <math.h>
#include <set>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

const int W = 320, H = 240;
const int FIELD_TILES = 256; // the sample track's tile map side

// The whole sample data set, the track loaded with the editor: textures, statues and fonts are
// there as in the game.
struct EditorView : GlContext {
    GameFolders folders;

    void SetUp() override
    {
        GlContext::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(sample_write_all(folders.data.c_str()), 1);
        file_layer_reset();
        gl_ext_init();
        font_init_all();
        ground_detail = 0.0025f;
        ground_texture_detail = 1;
        ground_texture_size = 128;
        window_width = W;
        window_height = H;
        editor_zoom.value = 1;
        editor_enabled = 1;
        editor_load_track_hook = editor_load_track_state;
        editor_free_track_hook = editor_free_track_state;
    }
    void TearDown() override
    {
        track_unload();
        editor_enabled = 0;
        editor_load_track_hook = nullptr;
        editor_free_track_hook = nullptr;
        editor_zoom.value = 1;
        editor_radius.value = 64;
        ground_detail = 0;
        ground_texture_detail = 0;
        editor_gl_forget();
        GlContext::TearDown();
    }
    static void load()
    {
        track_dir = SAMPLE_TRACK;
        ASSERT_EQ(track_load(), 1);
        ASSERT_EQ(editor_state.terrain, &terrain_record);
    }
    std::string track_folder(const std::string &root) const
    {
        return root + "/" + SAMPLE_TRACK;
    }
};

// The mean colour of each column over the rows of the map, and the column after which it
// changes most.
int sharpest_column_change(const std::vector<uint8_t> &shot, int x0, int x1)
{
    std::vector<double> mean((size_t)W * 3, 0);
    for (int y = 10; y < H - 10; y++)
        for (int x = 0; x < W; x++)
            for (int c = 0; c < 3; c++)
                mean[(size_t)x * 3 + c] += shot[((size_t)y * W + x) * 3 + c];
    int best = -1;
    double biggest = 0;
    for (int x = x0; x + 1 < x1; x++) {
        double change = 0;
        for (int c = 0; c < 3; c++)
            change += fabs(mean[(size_t)(x + 1) * 3 + c] - mean[(size_t)x * 3 + c]);
        if (change > biggest) {
            biggest = change;
            best = x;
        }
    }
    return best;
}

TEST_F(EditorView, TwoSolidHalvesMeetWhereTheViewPutsTheirBoundary)
{
    // Grass west of the field's middle, dirt east of it.
    std::string tile_map;
    for (int v = 0; v < FIELD_TILES; v++)
        for (int u = 0; u < FIELD_TILES; u++)
            tile_map += (char)(u < FIELD_TILES / 2 ? 0 : 1);
    write_text_file(track_folder(folders.data) + "/tilemap", tile_map);
    load();

    // Zoom 1 shows 512 ft over the 240 rows; the centre at x 640 puts x 512 60 columns left of
    // the middle. The cursor and its small brush stand clear of the boundary.
    editor_state.view_center[0] = 640;
    editor_state.view_center[1] = 512;
    editor_radius.value = 12;
    cursor_x = 270;
    cursor_y = 60;
    glEnable(GL_CULL_FACE); // as the scene leaves it
    editor_draw();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    EXPECT_EQ(ground_texture_detail, 1) << "the forced detail is for the view's ground only";
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    std::vector<uint8_t> shot = gl_screenshot(W, H);

    int panel = 21 * H / 64 + 2;
    int boundary = sharpest_column_change(shot, panel, 250);
    EXPECT_NEAR(boundary, W / 2 - 60, 2);
    expect_like_stored(shot, W, H, RK_TEST_DATA, "editor_split_tiles.png", 3.0);
}

TEST_F(EditorView, EveryToolsOverlayDrawsOverTheTrack)
{
    load();
    editor_new_gradient();
    editor_state.selected_gate = 0;
    for (int mode = 0; mode < EDITOR_MODES; mode++) {
        editor_select_tool(mode);
        editor_draw();
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << mode;
    }
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
}

// POV-Ray from the path, run in the exported folder; its exit status (-1: not there).
int povray(const std::string &folder, const std::string &library, const std::string &home)
{
    if (system("command -v povray >/dev/null 2>&1") != 0)
        return -1;
    // Its file rules let it read below its home folder: the scratch folder holds everything.
    std::string command = "cd '" + folder + "' && HOME='" + home +
                          "' povray +Iscene.pov +Oscene.png +W64 +H48 +WT2 -D +FN +L'" + library +
                          "' >povray.log 2>&1";
    int status = system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// A statue whose texture file has a quote in its name, which POV-Ray must read as it is.
void add_quoted_statue(const GameFolders &folders)
{
    std::filesystem::copy_file(folders.data + "/tuff_block.png", folders.data + "/q\"uote.png");
    int i = statue_add(500, 0, 500, 0, "@tuff_block.km", "@q\"uote.png", nullptr);
    ASSERT_NE(((const Statue *)statues.items)[i].texture, 0u);
}

TEST_F(EditorView, TextureNamesKeepTheirQuotesAndBackslashesInsideTheString)
{
    load();
    add_quoted_statue(folders);
    std::filesystem::create_directories(folders.data + "/back");
    std::filesystem::copy_file(folders.data + "/tuff_block.png", folders.data + "/back/slash.png");
    int i = statue_add(520, 0, 500, 0, "@tuff_block.km", "@back\\slash.png", nullptr);
    ASSERT_NE(((const Statue *)statues.items)[i].texture, 0u);
    ASSERT_EQ(editor_export_pov(), 1);
    std::string pov = read_text_file(track_folder(folders.home) + "/track.pov");
    EXPECT_NE(pov.find("image_map { png \"q\\\"uote.png\"}"), std::string::npos);
    EXPECT_NE(pov.find("image_map { png \"back\\\\slash.png\"}"), std::string::npos);
}

TEST_F(EditorView, TheSampleTrackExportRendersWithPovRay)
{
    load();
    add_quoted_statue(folders);
    ASSERT_EQ(editor_export_pov(), 1);
    std::string folder = track_folder(folders.home);
    std::string pov = read_text_file(folder + "/track.pov");
    ASSERT_NE(pov.find("#declare ground = height_field"), std::string::npos);
    EXPECT_NE(pov.find("image_map { ppm \"startgate.ppm\"}"), std::string::npos);
    EXPECT_NE(pov.find("image_map { png \"tuff_block.png\"}"), std::string::npos);

    // The scene the player would write: a macro per billboard texture, light and camera.
    std::set<std::string> macros;
    const std::string opening = "object {\n\t";
    for (size_t at = pov.find(opening); at != std::string::npos; at = pov.find(opening, at + 1)) {
        size_t begin = at + opening.size(), end = pov.find("()\n", begin);
        if (end != std::string::npos && pov.find('\n', begin) == end + 2)
            macros.insert(pov.substr(begin, end - begin));
    }
    EXPECT_TRUE(macros.count("_tree_broad")) << pov.substr(0, 200);
    std::string scene = "#version 3.7;\nglobal_settings { assumed_gamma 1.0 }\n";
    for (const std::string &m : macros)
        scene += "#macro " + m + "() sphere { <0, 4, 0>, 4 pigment { rgb <0.2, 0.6, 0.2> } } #end\n";
    scene += "#include \"track.pov\"\n"
             "camera { location <512, 600, -300> look_at <512, 0, 512> }\n"
             "light_source { <2000, 3000, -1000> rgb 1 }\n"
             "object { ground pigment { rgb <0.6, 0.5, 0.3> } }\n"
             "object { statues }\nobject { billboards }\n";
    write_text_file(folder + "/scene.pov", scene);

    int status = povray(folder, folders.data, folders.dir.path);
    if (status < 0)
        GTEST_SKIP() << "povray is not installed (scripts/deps.sh installs it)";
    EXPECT_EQ(status, 0) << read_text_file(folder + "/povray.log");
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/scene.png"));
    std::string said = read_text_file(folder + "/povray.log");
    EXPECT_EQ(said.find("Parse Error"), std::string::npos) << said;
}

} // namespace
