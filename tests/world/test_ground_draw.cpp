// The sample track's ground drawn through GL from a fixed camera, composed through a frame
// buffer object and through the back buffer, against a stored picture.
#include "world/ground_array.h"
#include "world/ground_textures.h"
#include "world/terrain.h"
#include "world/terrain_mesh.h"
#include "world/terrain_shading.h"
#include "world/terrain_test.h"

#include "services/files/file_test.h"
#include "services/gfx/gl_ext.h"
#include "services/gfx/image.h"
#include "services/util/message.h"
#include "services/util/render_params.h"
#include "tests/services/gl_context.h"
#include "tests/world/world_fixtures.h"
#include "tools/sample_track.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <math.h>
#include <set>
#include <stdlib.h>
#include <vector>

namespace {

const int W = 320, H = 240;

struct GroundOnScreen : GlContext {
    Terrain *t = &terrain_record;
    void SetUp() override
    {
        GlContext::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        std::string data = dir.file("data");
        ASSERT_EQ(sample_write_track(data.c_str()), 1);
        setenv("RK_HOME", data.c_str(), 1);
        setenv("XDG_DATA_HOME", dir.file("home").c_str(), 1);
        file_layer_reset();
        gl_ext_init();
        ground_detail = 0.0025f; // the settings' default of 50
        ground_texture_detail = 1;
        ground_texture_size = 128;
    }
    void TearDown() override
    {
        terrain_free(t);
        file_layer_reset();
        GlContext::TearDown();
    }

    // Looking along +z and 45 degrees down from 50 ft above the start straight.
    void camera()
    {
        const float f[3] = {0, -0.70710677f, 0.70710677f};
        look(400, 60, 50, f);
    }
    // From above ground at (x, z) along f; the side axis is f x up, as long as f is level.
    void look(float x, float z, float above, const float f[3])
    {
        float y = terrain_height(t, x, z) + above;
        float s[3] = {-f[2], 0, f[0]};
        float u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2],
                      s[0] * f[1] - s[1] * f[0]};
        float m[16] = {s[0], u[0], -f[0], 0, s[1], u[1], -f[1], 0,
                       s[2], u[2], -f[2], 0, 0,    0,    0,     1};
        glViewport(0, 0, W, H);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        float h = tanf(30.0f * 3.14159265f / 180.0f);
        glFrustum(-h * W / H, h * W / H, -h, h, 1, 5000);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(m);
        glTranslatef(-x, -y, -z);
        t->eye[0] = x;
        t->eye[1] = y;
        t->eye[2] = z;
        for (int c = 0; c < 3; c++)
            t->view_dir[c] = f[c];
    }

    std::vector<uint8_t> draw_ground()
    {
        camera();
        // The scene's order: ground textures first (one ring slot a frame), then the ground.
        for (int n = 0; n < 90; n++)
            terrain_update_ground_textures(t);
        for (int r = ground_texture_detail; r < TERRAIN_RINGS; r++)
            for (int k = 0; k < TERRAIN_RING_SLOTS; k++)
                EXPECT_EQ(t->ring_slot_ready[r][k], 1) << r << " " << k;
        camera();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        terrain_draw(t);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        EXPECT_GT(t->ground_polygons, 1000);
        return gl_screenshot(W, H);
    }

    void expect_stored_picture(const std::vector<uint8_t> &shot)
    {
        long holes = 0;
        std::set<int> colours;
        for (size_t k = 0; k < shot.size(); k += 3) {
            holes += shot[k] == 255 && shot[k + 1] == 0 && shot[k + 2] == 255;
            colours.insert(shot[k] << 16 | shot[k + 1] << 8 | shot[k + 2]);
        }
        EXPECT_EQ(holes, 0) << "the clear colour shows through";
        EXPECT_GT(colours.size(), 2000u) << "textured and shaded, not flat";

        expect_like_stored(shot, W, H, RK_TEST_DATA, "ground_picture.png", 3.0);
    }
};

TEST_F(GroundOnScreen, ComposedThroughAFrameBufferObject)
{
    if (!gl_has_framebuffer_object)
        GTEST_SKIP() << "no frame buffer objects";
    int mark = message_mark();
    ASSERT_EQ(terrain_load(t, "@rabbithill"), 1);
    EXPECT_NE(t->framebuffer, 0u);
    EXPECT_EQ(messages_since(mark), std::vector<std::string>{"Using frame buffer objects"});
    EXPECT_NE(t->ring_textures[5][15], 0u);
    expect_stored_picture(draw_ground());

    // A placeholder of 1024 a side (4 MiB with its chain) is built outside the 1 MiB scratch:
    // the fields behind the scratch keep their values.
    int32_t next = t->shading_upload_next, frames = t->frame;
    std::vector<uint8_t> digest(t->height_digest, t->height_digest + 20);
    t->texture_size = 1024;
    TextureId big = terrain_placeholder_texture(t, 64, 255);
    t->texture_size = 128;
    EXPECT_EQ(t->shading_upload_next, next);
    EXPECT_EQ(t->frame, frames);
    EXPECT_EQ(std::vector<uint8_t>(t->height_digest, t->height_digest + 20), digest);
    ASSERT_NE(big, 0u);
    std::vector<uint8_t> texels((size_t)1024 * 1024 * 3);
    glBindTexture(GL_TEXTURE_2D, big);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &big);
    auto texel = [&](int x, int y) { return texels[((size_t)y * 1024 + x) * 3]; };
    EXPECT_EQ(texel(0, 0), 0);
    EXPECT_EQ(texel(64, 0), 255);
    EXPECT_EQ(texel(64, 64), 0);
    EXPECT_EQ(texel(1023, 960), 0);

    // A relight reaches the screen through one upload a frame and the slots over it.
    terrain_relight(t, 0, 0, t->samples - 1, t->samples - 1);
    for (int n = 0; n < 4; n++)
        terrain_upload_shading(t, 1);
    EXPECT_EQ(t->shading_dirty[0] & 0xf, 0u);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    // An attachment that cannot be drawn into is refused and said so.
    GLuint empty = 0;
    glGenTextures(1, &empty);
    glBindTexture(GL_TEXTURE_2D, empty); // a texture without any image
    glBindTexture(GL_TEXTURE_2D, 0);
    mark = message_mark();
    terrain_compose_texture(t, empty, 0, 0, 64);
    ASSERT_EQ(messages_since(mark).size(), 1u);
    EXPECT_EQ(messages_since(mark)[0].rfind("Framebuffer error ", 0), 0u);
    glDeleteTextures(1, &empty);
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    EXPECT_EQ(bound, 0);
}

// Past the edge the ground goes on at the edge heights: looking out over an edge or a corner
// from just inside shows ground everywhere below the horizon, never the clear colour.
TEST_F(GroundOnScreen, BeyondTheEdgeTheGroundGoesOn)
{
    ASSERT_EQ(terrain_load(t, "@rabbithill"), 1);
    struct View {
        const char *what;
        float x, z, above, f[3];
    };
    const float e = t->extent, d = 0.05f; // a little below the horizon
    const View views[] = {
        {"over the east edge", e - 20, 500, 6, {cosf(d), -sinf(d), 0}},
        {"over the west edge", 20, 500, 6, {-cosf(d), -sinf(d), 0}},
        {"over the north corner", e - 30, e - 30, 20, {0.7071f * cosf(d), -sinf(d), 0.7071f * cosf(d)}},
        {"from beyond the south edge, back at the field", 300, -40, 10, {0, -sinf(d), cosf(d)}},
    };
    for (const View &v : views) {
        SCOPED_TRACE(v.what);
        look(v.x, v.z, v.above, v.f);
        for (int n = 0; n < 90; n++)
            terrain_update_ground_textures(t);
        look(v.x, v.z, v.above, v.f);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE); // as the scene draws it: the cells beyond face up too
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        terrain_draw(t);
        glDisable(GL_CULL_FACE);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        std::vector<uint8_t> shot = gl_screenshot(W, H);
        long holes = 0, above_horizon = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                const uint8_t *p = &shot[((size_t)y * W + x) * 3];
                int clear = p[0] == 255 && p[1] == 0 && p[2] == 255;
                if (y >= H / 2)
                    holes += clear;
                else if (y < H / 4)
                    above_horizon += clear;
            }
        EXPECT_EQ(holes, 0) << "the clear colour shows below the horizon";
        EXPECT_GT(above_horizon, W * H / 8) << "the sky is left to the sky";
    }
}

// The ground drawn through the array texture, and with what lies outside the view left out, is
// the picture of the single textures drawing everything, pixel for pixel: from every kind of
// camera, in exponential fog as the scene sets it (and in linear fog, which the array leaves to
// GL), after the rings scrolled under a moving eye (the layers follow their textures), and
// after a change of the ground composed slots again.
TEST_F(GroundOnScreen, TheArrayTextureAndTheViewCullingDrawTheSamePicture)
{
    ASSERT_EQ(terrain_load(t, "@rabbithill"), 1);
    if (!t->ground_array)
        GTEST_SKIP() << "no array textures";
    EXPECT_NE(t->ground_programs[0], 0u);
    EXPECT_NE(t->ground_programs[1], 0u);
    struct View {
        const char *what;
        float x, z, above, f[3];
        int cull;
        GLint fog; // 0 none, else the fog mode
        float density;
    };
    const float e = t->extent, d = 0.1f;
    const View views[] = {
        {"a rider on the start straight", 300, 130, 6, {cosf(d), -sinf(d), 0}, 1, 0, 0},
        {"a rider in the sample track's fog", 300, 130, 6, {cosf(d), -sinf(d), 0}, 1, GL_EXP, 0.0004f},
        {"above a corner", 120, 120, 40, {0.6f, -0.53f, 0.6f}, 0, 0, 0},
        {"above a corner in thick fog", 120, 120, 40, {0.6f, -0.53f, 0.6f}, 0, GL_EXP, 0.004f},
        {"high over the middle, looking down", 512, 300, 400, {0, -0.84f, 0.54f}, 1, 0, 0},
        {"high over the middle in fog", 512, 300, 400, {0, -0.84f, 0.54f}, 1, GL_EXP, 0.0015f},
        {"over the north corner, past the edge", e - 30, e - 30, 20, {0.7f, -0.14f, 0.7f}, 1, GL_EXP, 0.0004f},
        {"linear fog", 120, 120, 40, {0.6f, -0.53f, 0.6f}, 0, GL_LINEAR, 0},
        {"back to the start, the rings scrolled", 400, 60, 50, {0, -0.70710677f, 0.70710677f}, 0, 0, 0},
    };
    auto shot = [&](const View &v) {
        look(v.x, v.z, v.above, v.f);
        glDisable(GL_DEPTH_TEST);
        if (v.cull)
            glEnable(GL_CULL_FACE);
        if (v.fog) {
            const GLfloat colour[4] = {0.78f, 0.83f, 0.9f, 1};
            glEnable(GL_FOG);
            glFogi(GL_FOG_MODE, v.fog);
            glFogf(GL_FOG_DENSITY, v.density);
            glFogf(GL_FOG_START, 50);
            glFogf(GL_FOG_END, 600);
            glFogfv(GL_FOG_COLOR, colour);
        }
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        terrain_draw(t);
        glDisable(GL_CULL_FACE);
        glDisable(GL_FOG);
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        return gl_screenshot(W, H);
    };
    struct Way {
        const char *what;
        int array, cull;
    };
    const Way ways[] = {{"array", 1, 0}, {"culled", 0, 1}, {"array, culled", 1, 1}};
    auto expect_same = [&](const View &v) {
        ground_array_enabled = 0;
        terrain_test_cull_view(0);
        std::vector<uint8_t> plain = shot(v);
        int32_t all = t->ground_polygons;
        for (const Way &w : ways) {
            ground_array_enabled = w.array;
            terrain_test_cull_view(w.cull);
            std::vector<uint8_t> other = shot(v);
            long differ = 0;
            for (size_t k = 0; k < plain.size(); k++)
                differ += other[k] != plain[k];
            EXPECT_EQ(differ, 0) << w.what << ": bytes that differ";
            if (w.cull) {
                EXPECT_LT(t->ground_polygons, all) << w.what;
            }
        }
        ground_array_enabled = 1;
        terrain_test_cull_view(1);
    };
    for (const View &v : views) {
        SCOPED_TRACE(v.what);
        look(v.x, v.z, v.above, v.f);
        for (int n = 0; n < 90; n++)
            terrain_update_ground_textures(t);
        expect_same(v);
    }
    // Other tiles in front of the eye: their blocks are composed at once, the ring slots over
    // them one a frame, and each layer takes the new texels.
    const View &last = views[8];
    int32_t side = 1 << t->levels;
    ASSERT_GT(t->tile_count, 1);
    for (int32_t v = 10; v < 40; v++)
        for (int32_t u = 90; u < 110; u++)
            t->tile_map[v * side + u] = (uint8_t)((t->tile_map[v * side + u] + 1) % t->tile_count);
    terrain_mark_ground_changed(t, 180, 20, 220, 80);
    for (int n = 0; n < 90; n++)
        terrain_update_ground_textures(t);
    SCOPED_TRACE("after the ground changed");
    expect_same(last);
}

TEST_F(GroundOnScreen, ComposedInTheBackBuffer)
{
    gl_has_framebuffer_object = 0;
    ground_texture_size = 512; // the back buffer path keeps at most 256
    ASSERT_EQ(terrain_load(t, "@rabbithill"), 1);
    EXPECT_EQ(t->framebuffer, 0u);
    EXPECT_EQ(t->texture_size, 256);
    terrain_free(t);
    ground_texture_size = 128;
    ASSERT_EQ(terrain_load(t, "@rabbithill"), 1);
    expect_stored_picture(draw_ground());
    no_vertex_arrays = 1;
    std::vector<uint8_t> immediate = draw_ground();
    no_vertex_arrays = 0;
    expect_stored_picture(immediate);
}

} // namespace
