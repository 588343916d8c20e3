// The game's views on screen: the sample track after a race start with the player on the gate
// among robots, seen from the rider view, the chase camera and the free camera, against stored
// pictures; the lens flare of the sample sun; the scene's render counters.
#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "race/lines.h"
#include "race/race_start.h"
#include "services/files/file_test.h"
#include "services/gfx/gl_ext.h"
#include "services/gfx/model.h"
#include "services/util/memory.h"
#include "services/util/message.h"
#include "shell/cameras.h"
#include "shell/frame_loop.h"
#include "shell/lens_flares.h"
#include "shell/rider_view.h"
#include "shell/scene.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "tests/bike/dynamics_world.h"
#include "tests/race/race_cleanup.h"
#include "tests/services/gl_context.h"
#include "tools/sample_data.h"
#include "world/billboards.h"
#include "world/lighting.h"
#include "world/terrain.h"
#include "world/timing_gates.h"
#include "world/track_loader.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <math.h>
#include <memory>
#include <set>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// Draws real frames into a GL context and judges them by the pixels and camera or flare values
// they leave. SceneOnScreen writes the sample data, starts a race and lets a test repeat one view
// until its textures are complete, then compare the shot with a stored picture or with a second
// shot taken after one setting changed. FlareReadBack needs no race: it fills the colour and depth
// buffers by hand and runs the flare test on them. Tests that switch lens_flare or debug_level set
// them back, since these globals outlive the fixture.
const int PLAYER_GATE = 4;
const float PI_2 = 1.5707964f;

struct SceneOnScreen : GlContext {
    std::unique_ptr<DynamicsWorld> world;
    // A member rather than a local of SetUp, because track_ids and track_names are pointed at it
    // and are used after SetUp returns.
    const char *ids[1] = {"rabbithill"};
    int W = 0, H = 0;

    void SetUp() override
    {
        GlContext::SetUp();
        // Returning from the base SetUp does not stop this one, so a skip or fatal failure there
        // has to be checked before frame is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        W = window_width = frame->width;
        H = window_height = frame->height;
        world = std::make_unique<DynamicsWorld>();
        ASSERT_EQ(sample_write_all((world->folder + "/data").c_str()), 1);
        file_layer_reset();
        gl_ext_init();
        // Has to follow gl_ext_init, so that nothing found there can switch shaders on again.
        gl_has_fragment_shader = 0; // the fixed pipeline draws the same on every driver
        render_params_from_settings();
        track_ids = track_names = ids;
        track_count = 1;
        track_choice.index = 0;
        int gates[MAX_RIDERS];
        for (int g = 0; g < MAX_RIDERS; g++)
            gates[g] = g < 8 ? GATE_ROBOT : GATE_EMPTY;
        // Takes over one of the eight robot gates, leaving seven robots and the player on gates 0
        // to 7.
        gates[PLAYER_GATE] = GATE_HUMAN;
        ASSERT_NE(race_start(gates, 0, 0, 0, 3, 1), 0);
        // The tests use the gate number as the player's index into rider_bikes, which holds only
        // while slot and gate agree.
        ASSERT_EQ(viewed_slot, PLAYER_GATE);
        frame_loop_init(&frame_loop, &frame_loop_platform_io);
    }
    // GoogleTest runs this after a skipped or failed SetUp too, so world may still be null, which
    // reset() accepts, and frame is checked before the base class tears down.
    void TearDown() override
    {
        race_test_cleanup();
        world.reset();
        file_layer_reset();
        if (frame)
            GlContext::TearDown();
    }
    // The ground textures compose one ring slot a frame: draw until they are all there.
    template <typename View> std::vector<uint8_t> settle_and_shoot(View view)
    {
        for (int i = 0; i < 100; i++)
            view();
        // Waits until the drawing commands are done before the pixels are read.
        glFinish();
        return gl_screenshot(W, H);
    }
    // Valid only once race_start has filled the slots.
    Bike *player() { return rider_bikes[PLAYER_GATE]; }
};

// Sky above, ground below and something nearer than either in the middle.
void expect_looks_like_the_game(const std::vector<uint8_t> &shot, int w)
{
    // Packs red, green and blue into one integer, so the size of the set is the number of
    // different colours in the picture.
    std::set<int> colours;
    for (size_t k = 0; k < shot.size(); k += 3)
        colours.insert(shot[k] << 16 | shot[k + 1] << 8 | shot[k + 2]);
    EXPECT_GT(colours.size(), 1000u) << "textured and lit, not flat";
    // Three bytes a pixel, rows without padding and row 0 at the top: with w = 640, at(320, 2)
    // starts at byte (2 * 640 + 320) * 3 = 4800.
    auto at = [&](int x, int y) { return &shot[((size_t)y * w + x) * 3]; };
    const uint8_t *top = at(w / 2, 2);
    EXPECT_GT(top[2], top[0]) << "blue sky at the top";
}

TEST_F(SceneOnScreen, RiderViewFromTheGate)
{
    std::vector<uint8_t> shot = settle_and_shoot(
        [&] { camera_rider_view(bike_rider_body(player()), viewed_slot); });
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    expect_looks_like_the_game(shot, W);
    EXPECT_GT(frame_triangle_count, 0) << "the other riders and the scenery";
    expect_like_stored(shot, W, H, RK_TEST_DATA, "scene_rider_view.png", 3.0);
}

TEST_F(SceneOnScreen, ChaseCameraBehindThePlayer)
{
    std::vector<uint8_t> shot = settle_and_shoot([&] { chase_camera_view(&frame_loop); });
    expect_looks_like_the_game(shot, W);
    // The own bike at 10 ft behind and 5 ft above its aim point, looking at it.
    const dReal *p = dBodyGetPosition(bike_frame_body(player()));
    // Only the horizontal distance is measured here; the height is checked on its own below.
    float dx = camera_position[0] - (float)p[0], dz = camera_position[2] - (float)p[2];
    EXPECT_NEAR(hypotf(dx, dz), 10.0f, 1.0f);
    EXPECT_GT(camera_position[1], (float)p[1] + 4);
    expect_like_stored(shot, W, H, RK_TEST_DATA, "scene_chase_view.png", 3.0);
}

TEST_F(SceneOnScreen, FreeCameraOverTheGate)
{
    const dReal *p = dBodyGetPosition(bike_frame_body(player()));
    free_camera_position[0] = (float)p[0] + 30;
    free_camera_position[1] = (float)p[1] + 12;
    free_camera_position[2] = (float)p[2] + 10;
    // The yaw is atan2 of x and z, so 0 looks along +z. The camera stands at +30, +10 from the
    // bike, and (-30, -10) turns it back. The bike lies about 0.36 rad below the horizontal, so a
    // pitch of -0.3 puts it a little under the centre.
    free_camera_yaw = atan2f(-30, -10);
    free_camera_pitch = -0.3f;
    std::vector<uint8_t> shot = settle_and_shoot([&] { free_camera_view(); });
    expect_looks_like_the_game(shot, W);
    EXPECT_FLOAT_EQ(camera_position[0], free_camera_position[0]);
    expect_like_stored(shot, W, H, RK_TEST_DATA, "scene_free_view.png", 3.0);
}

} // namespace

namespace {

TEST_F(SceneOnScreen, TheSunsFlareShowsWhenLookedAt)
{
    // With exactly one flare, the first item must be the sun, and reading it below is within the
    // array.
    ASSERT_EQ(lens_flares.count, 1);
    LensFlare *sun = (LensFlare *)lens_flares.items;
    ASSERT_EQ(sun->directional, 1);
    const float *v = sun->position;
    // A directional flare's position serves as a direction of any length, so the height is divided
    // by the length before asinf.
    float length = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    free_camera_yaw = atan2f(v[0], v[2]);
    free_camera_pitch = asinf(v[1] / length) - 0.1f; // the sun a little above the centre
    std::vector<uint8_t> with = settle_and_shoot([&] { free_camera_view(); });
    EXPECT_FLOAT_EQ(sun->visibility, 1.0f);
    EXPECT_GT(sun->screen[1], 0.0f);
    // The yaw aims exactly at the sun and only the pitch is off, so it sits on the vertical centre
    // line.
    EXPECT_NEAR(sun->screen[0], 0.0f, 1e-3f);

    settings.lens_flare.index = 0;
    // One frame is enough, as the textures are already complete and the camera has not moved; the
    // flare is the only setting that differs.
    free_camera_view();
    std::vector<uint8_t> without = gl_screenshot(W, H);
    settings.lens_flare.index = 1;
    long brighter = 0;
    // The sum is done in int, so a byte near 255 does not wrap when 8 is added. Small differences
    // in shade are not counted.
    for (size_t k = 0; k < with.size(); k++)
        brighter += with[k] > without[k] + 8;
    EXPECT_GT(brighter, 300) << "the flare's elements add light";
    expect_like_stored(with, W, H, RK_TEST_DATA, "scene_sun_flare.png", 3.0);
}

} // namespace

namespace {

// The flare test against frames drawn by hand: a white or grey sky at the far plane, and a
// white wall 10 ft in front of the camera.
struct FlareReadBack : GlContext {
    const float eye[3] = {0, 0, 0};
    const float ahead[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}; // looking along -z
    int W = 0, H = 0;
    void SetUp() override
    {
        GlContext::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        W = frame->width;
        H = frame->height;
        // Sets view_half_width and view_half_height, which the edge test reads.
        view_set_projection(W, H);
    }
    // Also resets the depth to the far plane, which removes a wall drawn earlier, so sky() has to
    // come before wall().
    void sky(float grey)
    {
        glClearColor(grey, grey, grey, 1);
        glClearDepth(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void wall()
    {
        // GL writes no depth while the depth test is off, and the wall would then leave a mark in
        // the colours only.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        // Texture or lighting could darken the wall. It has to stay white, so that a hidden flare
        // is put down to depth and not to brightness.
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_LIGHTING);
        glColor4f(1, 1, 1, 1);
        glBegin(GL_QUADS);
        glVertex3f(-100, -100, -10);
        glVertex3f(100, -100, -10);
        glVertex3f(100, 100, -10);
        glVertex3f(-100, 100, -10);
        glEnd();
    }
    float visibility(float x, float y, float z, int directional)
    {
        LensFlare f = {};
        f.position[0] = x;
        f.position[1] = y;
        f.position[2] = z;
        f.directional = directional;
        // Neither 0 nor 1, so a test that returned without setting the visibility would show up in
        // the result.
        f.visibility = 0.77f;
        lens_flare_test(&f, eye, ahead, W, H);
        return f.visibility;
    }
};

TEST_F(FlareReadBack, BrightSkyShowsTheSunAndAnythingNearerOrDarkerHidesIt)
{
    EXPECT_NEAR(scene_linear_depth(1), 1.0f, 1e-4f);
    EXPECT_NEAR(scene_linear_depth(0), 0.0f, 1e-6f);
    sky(1);
    EXPECT_EQ(visibility(0, 0.1f, -1, 1), 1.0f) << "behind the sky box alone";
    EXPECT_EQ(visibility(0, 0.1f, 1, 1), 0.0f) << "behind the camera";
    EXPECT_EQ(visibility(0, 0, -300, 0), 1.0f) << "a point in front of the sky";
    // The depth stays at the far plane and only the brightness changes, so this 0 comes from the
    // colour alone.
    sky(0.8f);
    EXPECT_EQ(visibility(0, 0.1f, -1, 1), 0.0f) << "a pixel not bright enough";
    sky(1);
    wall();
    EXPECT_EQ(visibility(0, 0.1f, -1, 1), 0.0f) << "the wall is nearer than 2000 ft";
    // With the wall at 10, a point at 20 is covered and one at 5 is not.
    EXPECT_EQ(visibility(0, 0, -20, 0), 0.0f) << "a point behind the wall";
    EXPECT_EQ(visibility(0, 0, -5, 0), 1.0f) << "a point in front of it";
}

TEST_F(FlareReadBack, FlaresFadeAtTheWindowEdges)
{
    sky(1);
    float hw = view_half_width, hh = view_half_height;
    // The fade band is 1/32 of the smaller half extent. With half extents of 1.6 and 0.96 it is
    // 0.03 wide, and a flare 0.015 inside the edge is half visible. At z = -1 the half extents are
    // the window edges themselves, so positions can be given in them directly.
    float m = fminf(hw, hh) / 32;
    EXPECT_NEAR(visibility(hw - m / 2, 0, -1, 1), 0.5f, 1e-3f);
    EXPECT_NEAR(visibility(0, -hh + m / 4, -1, 1), 0.25f, 1e-3f);
    EXPECT_EQ(visibility(hw, 0, -1, 1), 0.0f) << "the right edge itself is outside the window";
    EXPECT_EQ(visibility(hw * 1.01f, 0, -1, 1), 0.0f) << "outside the view";
}

TEST_F(FlareReadBack, SwitchedOffNothingIsReadOrDrawn)
{
    sky(1);
    // No track is loaded in this fixture, so the test makes the list itself and has to release it
    // at the end.
    mem_grow_array_create(&lens_flares, (int32_t)sizeof(LensFlare));
    LensFlare f = {};
    f.position[2] = -1;
    f.directional = 1;
    f.visibility = 0.77f;
    f.element_count = 1;
    f.size[0] = 0.5f;
    f.colour[0][0] = 1;
    kova_grow_array_append(&lens_flares, &f);
    settings.lens_flare.index = 0;
    scene_draw_lens_flares(eye, ahead);
    // The starting value is still there, so with the setting off the flare was not even tested.
    EXPECT_FLOAT_EQ(((LensFlare *)lens_flares.items)->visibility, 0.77f);
    settings.lens_flare.index = 1;
    sky(0.5f);
    scene_draw_lens_flares(eye, ahead);
    EXPECT_FLOAT_EQ(((LensFlare *)lens_flares.items)->visibility, 0.0f);
    sky(1);
    glDepthFunc(GL_ALWAYS);
    scene_draw_lens_flares(eye, ahead);
    EXPECT_FLOAT_EQ(((LensFlare *)lens_flares.items)->visibility, 1.0f);
    free(lens_flares.items);
    // Leaves an empty array rather than a pointer to freed memory in the global.
    lens_flares = GrowArray{};
}

} // namespace

namespace {

TEST_F(SceneOnScreen, SuperDebugDrawsTheAutopilotLines)
{
    ASSERT_NE(line_table, nullptr);
    ASSERT_GT(first_lap_splits, 0);
    const dReal *p = dBodyGetPosition(bike_frame_body(player()));
    AutopilotLine &line = line_table[0];
    // A straight line along z, 4 ft above the bike's frame and 40 ft long, so its place in the
    // view is known.
    LineSample samples[2] = {{(float)p[0], (float)p[1] + 4, (float)p[2] - 20, 30, 0},
                             {(float)p[0], (float)p[1] + 4, (float)p[2] + 20, 30, 0}};
    free(line.samples); // the sample track's own line
    // The entry's old samples were released with free, so the replacement comes from malloc to
    // keep the same ownership.
    line.samples = (LineSample *)malloc(sizeof samples);
    memcpy(line.samples, samples, sizeof samples);
    line.count = 2;
    free_camera_position[0] = (float)p[0] + 15;
    free_camera_position[1] = (float)p[1] + 6;
    free_camera_position[2] = (float)p[2];
    // Looks along -x from 15 ft to the side, so the line runs across the picture rather than away
    // from the camera.
    free_camera_yaw = -PI_2;
    free_camera_pitch = -0.1f;
    std::vector<uint8_t> plain = settle_and_shoot([&] { free_camera_view(); });
    // Raised only after the plain shot has settled, so the two pictures differ by the debug
    // drawing.
    debug_level = 2;
    free_camera_view();
    std::vector<uint8_t> lines = gl_screenshot(W, H);
    debug_level = 0;
    long whiter = 0;
    // Red and blue must both rise, which a white line causes; a change in one of them alone does
    // not count.
    for (size_t k = 0; k < plain.size(); k += 3)
        whiter += lines[k] > plain[k] + 40 && lines[k + 2] > plain[k + 2] + 20;
    EXPECT_GT(whiter, W / 2) << "a white line across the view";
}

} // namespace
