// Statues and billboards on screen: the sample track's scenery from a camera by the finish
// line against a stored picture; billboards drawn far to near, grouped by texture without
// changing a pixel; signs turning to the eye; the detail cut-off; companion maps found by name.
#include "world/statues.h"

#include "services/files/file_layer.h"
#include "services/files/file_test.h"
#include "services/gfx/gl_ext.h"
#include "services/gfx/model.h"
#include "services/gfx/shader.h"
#include "services/util/render_params.h"
#include "shell/scene.h"
#include "shell/settings.h"
#include "tests/services/gl_context.h"
#include "tests/world/track_fixtures.h"
#include "tools/data_image.h"
#include "tools/sample_data.h"
#include "world/lighting.h"
#include "world/terrain.h"
#include "world/track_loader.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// Passed to the drawing calls as eye and orientation, and turned into the view matrix by begin().
struct Camera {
    float eye[3];
    float orientation[9]; // row by row; columns right, up, backward
};

// Looking from eye at target, level sideways.
Camera look(const float eye[3], const float target[3])
{
    // The eye and the target must differ, and not only in height: otherwise one of the two lengths
    // divided by below is zero.
    float f[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    float fl = sqrtf(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (float &v : f)
        v /= fl;
    // Leaving out the y part keeps the camera level. Looking along -z, f = (0, 0, -1) gives r =
    // (1, 0, 0), which is right.
    float r[3] = {-f[2], 0, f[0]}; // f x (0, 1, 0)
    float rl = sqrtf(r[0] * r[0] + r[2] * r[2]);
    r[0] /= rl;
    r[2] /= rl;
    // r x f. Both are unit vectors at right angles, so the result needs no scaling.
    float u[3] = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
    Camera c;
    memcpy(c.eye, eye, sizeof c.eye);
    for (int row = 0; row < 3; row++) {
        // Each axis fills a column. The third is -f because an OpenGL camera looks along its
        // negative z axis.
        c.orientation[row * 3] = r[row];
        c.orientation[row * 3 + 1] = u[row];
        c.orientation[row * 3 + 2] = -f[row];
    }
    return c;
}

// A GL context with its own game folders. A test calls load_sample_track() or adds its own
// billboards, then draw(), and reads the pixels or the frame counters.
struct SceneryOnScreen : GlContext {
    GameFolders folders;
    int W = 0, H = 0;

    void SetUp() override
    {
        GlContext::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be asked for here before frame is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        W = frame->width;
        H = frame->height;
        lod_scale = 1;
        lod_bias = 0;
        // In bytes this is 89, 128, 191, the values covered() compares with; change both together.
        glClearColor(0.35f, 0.5f, 0.75f, 1);
    }
    void TearDown() override
    {
        // Unloaded while the GL context still exists, as the base class is torn down last. Tests
        // that load no track leave track_dir null.
        if (track_dir)
            track_unload();
        track_dir = nullptr;
        lod_scale = lod_bias = 0;
        file_layer_reset();
        GlContext::TearDown();
    }
    void load_sample_track()
    {
        // The order matters: the files are written, the file layer is reset, and only then is the
        // track loaded. A failed ASSERT returns from this helper alone, and the calling test goes
        // on.
        ASSERT_EQ(sample_write_all(folders.data.c_str()), 1);
        file_layer_reset();
        track_dir = "rabbithill";
        ASSERT_EQ(track_load(), 1);
    }
    // The projection, the camera's view and the sun as the scene sets them.
    void begin(const Camera &c)
    {
        view_set_projection(W, H);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const float *o = c.orientation;
        // OpenGL reads this array column by column while orientation is stored row by row, so the
        // matrix is the transpose. For a rotation that is the inverse, which turns world
        // directions into the camera's.
        const GLfloat view[16] = {o[0], o[1], o[2], 0, o[3], o[4], o[5], 0,
                                  o[6], o[7], o[8], 0, 0,    0,    0,    1};
        glLoadMatrixf(view);
        // Multiplied in after the rotation, so it acts on a point first: the eye moves to the
        // origin, then the world is turned about it.
        glTranslatef(-c.eye[0], -c.eye[1], -c.eye[2]);
        // The last component, 0, makes this a direction and not a place.
        const GLfloat sun[4] = {lighting.sun_vector[0], lighting.sun_vector[1],
                                lighting.sun_vector[2], 0};
        const GLfloat ambient[4] = {lighting.ambient[0], lighting.ambient[1], lighting.ambient[2], 1};
        const GLfloat colour[4] = {lighting.sun_color[0], lighting.sun_color[1],
                                   lighting.sun_color[2], 1};
        const GLfloat global[4] = {lighting.global_ambient[0], lighting.global_ambient[1],
                                   lighting.global_ambient[2], 1};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, global);
        glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
        // OpenGL transforms the position by the matrix current at this call, so it must come after
        // the view is loaded, or the sun would turn with the camera.
        glLightfv(GL_LIGHT0, GL_POSITION, sun);
        glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, colour);
        glLightfv(GL_LIGHT0, GL_SPECULAR, colour);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        // Zeroed here so that the counts after a draw() belong to that draw alone. A test that
        // compares two draws must copy them in between.
        frame_texture_change_count = 0;
        frame_billboard_count = 0;
        frame_triangle_count = 0;
    }
    void draw(const Camera &c)
    {
        begin(c);
        glEnable(GL_ALPHA_TEST);
        // Only statue fragments with an alpha of at least 0.75 are drawn, so cut-out textures
        // leave no depth behind in their holes.
        glAlphaFunc(GL_GEQUAL, 0.75f);
        statue_draw_all(c.eye);
        glDisable(GL_ALPHA_TEST);
        // Drawn after the statues, whose depths are then already in the buffer.
        billboards_draw(c.eye, c.orientation);
    }
    // The camera on the start straight looking back at the finish: the banner frames either
    // side, the lap flagger, a banner and the trees of the border bank.
    Camera by_the_finish(void)
    {
        // Looks 60 ft along -x. The heights are filled in from the ground, so the track has to be
        // loaded first.
        float eye[3] = {250, 0, 130}, target[3] = {190, 0, 128};
        eye[1] = terrain_height(terrain, eye[0], eye[2]) + 4;
        target[1] = terrain_height(terrain, target[0], target[2]) + 2;
        return look(eye, target);
    }
};

TEST_F(SceneryOnScreen, TheSampleTracksStatuesAndBillboardsByTheFinish)
{
    load_sample_track();
    const Statue *all = (const Statue *)statues.items;
    // Asserted before the picture is compared, so that a texture that failed to load is reported
    // as such and not as a difference in pixels.
    ASSERT_NE(all[first_track_statue].texture, 0u);
    ASSERT_NE(sky_env_texture, 0u);
    Camera c = by_the_finish();
    draw(c);
    std::vector<uint8_t> shot = gl_screenshot(W, H);
    expect_like_stored(shot, W, H, RK_TEST_DATA, "scenery_picture.png");
    EXPECT_GT(frame_triangle_count, 0);
    EXPECT_GT(frame_billboard_count, 10);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

    // Looking straight down there is no side for a billboard to face: none is drawn.
    float eye[3] = {c.eye[0], c.eye[1] + 50, c.eye[2]};
    Camera down;
    memcpy(down.eye, eye, sizeof eye);
    // Written out because look() cannot make it: with a vertical view its sideways vector has zero
    // length.
    const float straight_down[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
    memcpy(down.orientation, straight_down, sizeof straight_down);
    draw(down);
    EXPECT_EQ(frame_billboard_count, 0);
}

// Pixels that are not the clear colour.
int covered(const std::vector<uint8_t> &shot)
{
    int count = 0;
    // Three bytes to a pixel. A summed difference of up to 6 still counts as the clear colour,
    // which leaves room for rounding.
    for (size_t i = 0; i < shot.size(); i += 3)
        count += abs(shot[i] - 89) + abs(shot[i + 1] - 128) + abs(shot[i + 2] - 191) > 6;
    return count;
}

// Compares how much of the screen is covered, not the colours, because the two paths may light a
// pixel differently.
TEST_F(SceneryOnScreen, TheShaderPathDrawsTheSameStatues)
{
    load_sample_track();
    Camera c = by_the_finish();
    draw(c);
    // Must be drawn before gl_ext_init(), which sets the flags that let the shader path be taken.
    int fixed = covered(gl_screenshot(W, H));
    gl_ext_init();
    if (!gl_has_fragment_shader || !gl_has_vertex_shader)
        GTEST_SKIP() << "no shaders";
    ASSERT_EQ(shader_init_programs(), 1);
    shader_change_count = 0;
    draw(c);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    EXPECT_EQ(shader_current, SHADER_FIXED) << "left on the fixed pipeline";
    // Without this the test would also pass if the second draw had quietly used the fixed
    // pipeline.
    EXPECT_GT(shader_change_count, 1);
    int shaded = covered(gl_screenshot(W, H));
    // Allows one part in twenty and one pixel more: 10000 covered pixels allow a difference of
    // 501.
    EXPECT_NEAR(shaded, fixed, fixed / 20 + 1);
    shader_delete_all();
    // The flags are globals; cleared, they leave the later tests on the fixed pipeline.
    gl_has_fragment_shader = gl_has_vertex_shader = 0;
}

TEST_F(SceneryOnScreen, BillboardsGroupedByTextureLookTheSameWithFewerBinds)
{
    load_sample_track();
    // Along the south border bank, where pines and broadleaves stand one behind the other.
    float eye[3] = {20, 0, 20}, target[3] = {600, 0, 30};
    eye[1] = terrain_height(terrain, eye[0], eye[2]) + 12;
    target[1] = terrain_height(terrain, target[0], target[2]) + 8;
    Camera c = look(eye, target);
    // Looking ahead by one leaves nothing to regroup, so this is the plain order by depth.
    billboard_lookahead = 1;
    draw(c);
    std::vector<uint8_t> depth_order = gl_screenshot(W, H);
    // Copied now, since the next draw() sets the counters back to zero.
    int binds_in_depth_order = frame_texture_change_count;
    int drawn = frame_billboard_count;
    billboard_lookahead = 8;
    draw(c);
    EXPECT_EQ(frame_billboard_count, drawn);
    EXPECT_LT(frame_texture_change_count, binds_in_depth_order);
    // Compared byte for byte, inside EXPECT_TRUE so that a failure does not print two whole
    // pictures.
    EXPECT_TRUE(gl_screenshot(W, H) == depth_order) << "the same picture";
    // Keeps the comparison from passing on a view with hardly a billboard in it.
    EXPECT_GT(drawn, 10);
}

// Two billboards one behind the other on a flat, empty field.
TEST_F(SceneryOnScreen, TheNearerBillboardCoversTheFarther)
{
    std::string data = folders.data;
    // White and fully opaque, so the colour on screen comes from the name's prefix alone.
    std::vector<uint8_t> opaque(4 * 4 * 4, 255);
    DataImage image = {opaque.data(), 4, 4, 4, nullptr};
    ASSERT_EQ(data_write_image((data + "/plain.png").c_str(), &image, DATA_IMAGE_PNG), 1);
    file_layer_reset();
    TrackArrays arrays;
    // Listed near first, so only the sort puts it on top.
    int near = billboard_add(0, 0, -20, 4, 1, "#ff0000#@plain.png");
    // From an eye 2 ft up, the near top rises 2 ft in 20, a slope of 0.1, and the far top 10 ft in
    // 40, a slope of 0.25. Between the two only the far one is seen, and that is where the second
    // pixel is read.
    int far = billboard_add(0, 0, -40, 12, 1, "#0000ff#@plain.png");
    ASSERT_NE(((const Billboard *)billboards.items)[far].texture, 0u);
    const float eye[3] = {0, 2, 0}, target[3] = {0, 2, -1};
    draw(look(eye, target));
    unsigned char rgba[4];
    gl_read_pixel(W / 2, H / 2, rgba);
    EXPECT_GT(rgba[0], 200) << "red in front";
    EXPECT_LT(rgba[2], 50);
    gl_read_pixel(W / 2, H / 2 + 20, rgba);
    EXPECT_GT(rgba[2], 200) << "blue above it";
    EXPECT_LT(rgba[0], 50);
    EXPECT_GE(((const Billboard *)billboards.items)[near].sort_key,
              ((const Billboard *)billboards.items)[far].sort_key);
}

TEST_F(SceneryOnScreen, SignsTurnToTheEyeBeyondTheirDistanceAndDetailCutsFarStatues)
{
    load_sample_track();
    Statue *sign = &((Statue *)statues.items)[statue_add(300, 0, 300, 4, "@tuff_block.km",
                                                         "@tuff_block.png", nullptr)];
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    ASSERT_EQ(memcmp(sign->rotation, identity, sizeof identity), 0);
    const float within[3] = {300, sign->y, 310}; // 10 ft: nearer than 2^4
    statue_draw(sign, within, 0);
    EXPECT_EQ(memcmp(sign->rotation, identity, sizeof identity), 0);
    const float beyond[3] = {330, sign->y, 300}; // 30 ft along +x
    statue_draw(sign, beyond, 0);
    // The third column is forward, here (1, 0, 0), toward an eye on the +x side. Up x forward is
    // then (0, 0, -1), so element 6, the z of the side column, is -1.
    EXPECT_NEAR(sign->rotation[2], 1, 1e-6) << "forward toward the eye";
    EXPECT_NEAR(sign->rotation[4], 1, 1e-6);
    EXPECT_NEAR(sign->rotation[6], -1, 1e-6) << "side = up x forward";
    statue_draw(sign, within, 0);
    EXPECT_NEAR(sign->rotation[2], 1, 1e-6) << "kept as the eye comes closer";

    // Model Geometric Detail 2 draws statues up to 80 ft away.
    double detail = settings.model_detail.value;
    settings.model_detail.value = 2;
    // The draws above have already added triangles.
    frame_triangle_count = 0;
    const float at_90[3] = {390, sign->y, 300}, at_70[3] = {370, sign->y, 300};
    statue_draw(sign, at_90, 0);
    EXPECT_EQ(frame_triangle_count, 0);
    statue_draw(sign, at_70, 0);
    EXPECT_GT(frame_triangle_count, 0);
    // The settings are shared by the tests in this process.
    settings.model_detail.value = detail;
}

TEST_F(SceneryOnScreen, CompanionMapsBesideTheTextureElseBesideTheModel)
{
    std::string data = folders.data;
    // What the pictures show does not matter; only which names exist does.
    std::vector<uint8_t> grey(8 * 8 * 3, 128);
    DataImage image = {grey.data(), 8, 8, 3, nullptr};
    // Each gap is a case: stone has its specular map only as .ppm, wall has none, and crate has no
    // normal map of its own, so the one beside box.km can serve.
    for (const char *name : {"stone.png", "stone_norm.png", "stone_spec.ppm", "wall-repeat.png",
                             "wall_norm-repeat.png", "crate.png",
                             "crate_spec.png", "box_norm.ppm"})
        ASSERT_EQ(data_write_image((data + "/" + name).c_str(), &image,
                                   strstr(name, ".ppm") ? DATA_IMAGE_PPM : DATA_IMAGE_PNG),
                  1)
            << name;
    write_text_file(data + "/wall_norm-repeat.seq", "not an animation\n"); // tried first, refused
    ASSERT_EQ(sample_write_all(data.c_str()), 1); // for a model to stand the textures on
    file_layer_reset();
    TrackArrays arrays;
    struct Case {
        // The normal map of crate depends on the model: box.km has box_norm.ppm beside it, while
        // tuff_block.km has no such companion.
        const char *texture, *model, *normal, *specular; // null: none expected
    } cases[] = {
        {"@stone.png", "@tuff_block.km", "@stone_norm.png", "@stone_spec.ppm"},
        {"@wall-repeat.png", "@tuff_block.km", "@wall_norm-repeat.png", nullptr},
        {"@crate.png", "@box.km", "@box_norm.ppm", "@crate_spec.png"},
        {"@crate.png", "@tuff_block.km", nullptr, "@crate_spec.png"},
    };
    // The same model under another name, so only the name can make the difference between the two
    // crate cases.
    write_text_file(data + "/box.km", read_text_file(data + "/tuff_block.km"));
    file_layer_reset();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.texture);
        const Statue &s = ((const Statue *)statues.items)[statue_add(0, 0, 0, 0, c.model,
                                                                     c.texture, nullptr)];
        // Asserted first, because a statue without a model loads no textures and the checks below
        // would say nothing about the names.
        ASSERT_NE(s.model, nullptr);
        EXPECT_NE(s.texture, 0u);
        // Relies on tex_load() giving the same texture for a name that is already loaded.
        EXPECT_EQ(s.normal_map, c.normal ? tex_load(c.normal) : 0u);
        EXPECT_EQ(s.specular_map, c.specular ? tex_load(c.specular) : 0u);
    }
    // Without a model nothing of it is loaded.
    const Statue &bare = ((const Statue *)statues.items)[statue_add(0, 0, 0, 0, nullptr,
                                                                    "@stone.png", nullptr)];
    EXPECT_EQ(bare.texture, 0u);
    EXPECT_EQ(bare.normal_map, 0u);
    EXPECT_STREQ(bare.texture_file, "@stone.png");
    // stone_norm.png exists, but the texture's name does not end in .ppm, so nothing is loaded.
    EXPECT_EQ(statue_load_texture_variant("@stone.png", ".ppm", "_norm.png"), 0u);
}

} // namespace
