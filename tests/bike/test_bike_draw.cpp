// A bike with its rider drawn from a fixed camera against a stored picture, with the sample
// models and skins, and the first-person views leaving out the rider.
#include "bike/bike_draw.h"
#include "services/files/file_test.h"
#include "services/gfx/gl_ext.h"
#include "services/gfx/model.h"
#include "services/util/render_params.h"
#include "services/util/message.h"
#include "tests/bike/dynamics_world.h"
#include "tests/services/gl_context.h"
#include "tools/sample_bikes.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <math.h>
#include <memory>
#include <stdlib.h>
#include <string.h>
#include <vector>

namespace {

// Draws a bike with the sample models and skins in a real GL context and checks the picture, the
// texture memory count, the parts each view leaves out, and the detail levels with their culling
// sphere. The fixture builds the world, writes the sample files into its folder and then adds the
// bike at (100, 100). From there draw() renders it from one fixed camera, and pixels_off_sky turns
// a picture into a number that can be compared. The tests also read and change globals such as
// texture_memory_used, frame_triangle_count and the lod settings, so the order of draws and resets
// matters.
const int W = 320, H = 240;

struct BikeOnScreen : GlContext {
    // Held by pointer so that it is built after the GL context and can be dropped before it.
    std::unique_ptr<DynamicsWorld> world;
    Bike *bike = nullptr;
    void SetUp() override
    {
        GlContext::SetUp();
        // A skip or fatal failure in the base returns only from the base's own SetUp, so it has to
        // be looked for here.
        if (IsSkipped() || HasFatalFailure())
            return;
        world = std::make_unique<DynamicsWorld>();
        // The files go into the world's own folder, so the world must exist first, and they must
        // be there before add_bike needs them.
        ASSERT_TRUE(sample_write_bikes((world->folder + "/data").c_str()));
        file_layer_reset();
        world->ground([](float, float) { return 0.0f; });
        // A logged message would move this counter, so an unchanged value means that loading the
        // bike reported nothing.
        int32_t before = message_log.next;
        bike = world->add_bike("av250(2009)", 100, 100);
        ASSERT_NE(bike, nullptr);
        EXPECT_EQ(message_log.next, before) << "every sample model loads";
        gl_has_fragment_shader = 0; // the fixed pipeline draws the same on every driver
    }
    void TearDown() override
    {
        // gtest calls TearDown even after a skipped or failed SetUp, so world may be null, and
        // resetting it is then harmless. It goes before the context because textures can be
        // deleted only while one is current.
        world.reset();
        file_layer_reset();
        if (frame)
            GlContext::TearDown();
    }
    // From the bike's right side, a little above, the whole bike in view.
    std::vector<uint8_t> draw(int view)
    {
        glViewport(0, 0, W, H);
        glClearColor(0.4f, 0.6f, 0.9f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // 0.5 to 0.375 is 4 to 3, the shape of the 320 by 240 picture, so nothing is stretched.
        glFrustum(-0.5, 0.5, -0.375, 0.375, 1, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // The last transform acts first on a point: the world is moved so that the camera is at
        // the origin, then tilted for a view 10 degrees downward.
        glRotatef(10, 1, 0, 0);
        glTranslatef(-97.5f, -4.5f, -(100 + 14));
        const GLfloat light[4] = {0.3f, 1, 0.6f, 0}, white[4] = {1, 1, 1, 1},
                      grey[4] = {0.3f, 0.3f, 0.3f, 1};
        glEnable(GL_LIGHT0);
        // GL transforms a light by the modelview matrix at the time of this call, so it must
        // follow the camera setup to stay fixed in the world. The last component, 0, makes it a
        // direction and not a place.
        glLightfv(GL_LIGHT0, GL_POSITION, light);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, grey);
        // The same point as in glTranslatef above; change both together, since bike_draw chooses
        // its detail from this one.
        const float eye[3] = {97.5f, 4.5f, 114};
        bike_draw(bike, view, eye);
        return gl_screenshot(W, H);
    }
};

// Counts pixels whose three channel differences from the clear colour add up to more than 30. The
// sky is 0.4, 0.6 and 0.9 of 255, about 102, 153 and 230, and the margin absorbs rounding.
long pixels_off_sky(const std::vector<uint8_t> &shot)
{
    long n = 0;
    for (size_t i = 0; i < shot.size(); i += 3)
        n += abs(shot[i] - 102) + abs(shot[i + 1] - 153) + abs(shot[i + 2] - 230) > 30;
    return n;
}

TEST_F(BikeOnScreen, BikeAndRiderMatchTheStoredPicture)
{
    ASSERT_NE(bike->bike_texture, 0u);
    ASSERT_NE(bike->body_model, nullptr);
    ASSERT_NE(bike->head_model, nullptr);
    dReal rider_before[3];
    // Copied, because ODE returns a pointer to the live position, and comparing that with itself
    // would prove nothing.
    memcpy(rider_before, dBodyGetPosition(bike->bodies[BODY_RIDER]), sizeof rider_before);
    std::vector<uint8_t> shot = draw(0);
    EXPECT_EQ(memcmp(rider_before, dBodyGetPosition(bike->bodies[BODY_RIDER]),
                     sizeof rider_before),
              0)
        << "drawing leaves the physics pose alone";
    // A twentieth of the picture is 3840 pixels.
    EXPECT_GT(pixels_off_sky(shot), W * H / 20) << "the bike shows";
    expect_like_stored(shot, W, H, RK_TEST_DATA, "bike_picture.png");
}

TEST_F(BikeOnScreen, NumberPlateMemoryIsGivenBackAsCounted)
{
    // The skins are cached by now: a second bike adds only its own plate.
    int32_t before = texture_memory_used;
    Bike *other = bike_create("av250(2009)", 1, "12", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other->number_plate_texture, 0u);
    EXPECT_GT(texture_memory_used, before);
    bike_destroy(other);
    // An exact match means that the destroyed bike took off the same amount as it had added.
    EXPECT_EQ(texture_memory_used, before);
}

TEST_F(BikeOnScreen, OwnViewsLeaveOutTheRider)
{
    // Camera and pose are the same in all three pictures, so a larger count means that more of the
    // bike was drawn.
    long no_rider = pixels_off_sky(draw(1));
    long fp_body = pixels_off_sky(draw(2));
    long whole = pixels_off_sky(draw(0));
    EXPECT_LT(no_rider, fp_body) << "view 1 draws no rider body";
    EXPECT_LT(fp_body, whole) << "view 2 draws the arms, no head, no swingarm, no rear wheel";
    // Only the timer is set and nothing is ticked, so the extra pixels come from the drawing
    // code's own check.
    bike->crash_timer = 1;
    EXPECT_GT(pixels_off_sky(draw(1)), no_rider) << "a crashed bike shows its rear parts";
    bike->crash_timer = 0;
}

// The farthest any vertex of the model, placed at the body, lies from centre.
float farthest_from(const Model *model, dBodyID body, const float centre[3])
{
    const dReal *p = dBodyGetPosition(body), *r = dBodyGetRotation(body);
    float worst = 0;
    for (int32_t i = 0; i < model->vertex_count; i++) {
        const float *v = model->positions + (size_t)i * 3;
        float d2 = 0;
        for (int k = 0; k < 3; k++) {
            // ODE stores a rotation as three rows of four numbers, hence the step of 4 from row to
            // row.
            float w = (float)(p[k] + r[k * 4] * v[0] + r[k * 4 + 1] * v[1] + r[k * 4 + 2] * v[2]);
            d2 += (w - centre[k]) * (w - centre[k]);
        }
        worst = fmaxf(worst, sqrtf(d2));
    }
    return worst;
}

TEST_F(BikeOnScreen, FarBikesTakeCoarserLevelsAndTheirSphereHoldsThem)
{
    // The settings' default detail: a level of distance D from D ft on; put back however the
    // test ends.
    struct Detail {
        float scale = lod_scale, bias = lod_bias;
        ~Detail()
        {
            lod_scale = scale;
            lod_bias = bias;
        }
    } restore;
    lod_scale = 1;
    lod_bias = 0;
    const Model *models[] = {bike->frame_model,       bike->fork_upper_model,
                             bike->fork_lower_model,  bike->swingarm_model,
                             bike->front_wheel_model, bike->rear_wheel_model,
                             bike->body_model,        bike->head_model};
    for (const Model *m : models) {
        ASSERT_NE(m, nullptr);
        SCOPED_TRACE(m->name);
        // The levels form a chain from fine to coarse, and each model needs at least two below the
        // full one.
        const Model *near_level = m->next_detail;
        const Model *far_level = near_level ? near_level->next_detail : nullptr;
        ASSERT_NE(far_level, nullptr);
        // The switches lie at about 45 ft and 91 ft, so the fixture's camera, some 14 ft off, sees
        // the full models.
        EXPECT_FLOAT_EQ(near_level->detail_distance, powf(2, 5.5f));
        EXPECT_FLOAT_EQ(far_level->detail_distance, powf(2, 6.5f));
        EXPECT_LT(near_level->triangle_count, m->triangle_count);
        EXPECT_LT(far_level->triangle_count, near_level->triangle_count);
        EXPECT_EQ(far_level->bones, m->bones) << "the rider's levels are skinned alike";
        EXPECT_GE(m->reach, near_level->reach);
    }

    draw(0);
    int32_t whole = frame_triangle_count;
    // Cleared so that the next reading holds the far draw alone.
    frame_triangle_count = 0;
    // Only the eye passed to bike_draw moves; the GL camera stays where it was. At 200 ft, beyond
    // the 91 ft switch, the coarsest of these levels is due.
    const float far_eye[3] = {97.5f, 4.5f, 100 + 200};
    bike_draw(bike, 0, far_eye);
    EXPECT_LT(frame_triangle_count, whole / 2) << "200 ft away";
    EXPECT_GT(frame_triangle_count, 0);

    // After a draw from near, the rider's posed vertices and every part at its body lie in
    // the sphere the scene culls by.
    draw(0);
    float centre[3], radius;
    bike_draw_bounds(bike, centre, &radius);
    EXPECT_LT(radius, 12.0f) << "a bike, not the whole gate";
    const Model *body = bike->body_model;
    for (int32_t i = 0; i < body->vertex_count; i++) {
        // The rider's vertices are already in world coordinates after the draw and are compared
        // directly. The rigid parts below are still in their own axes and go through
        // farthest_from, which places them at their bodies.
        const float *v = body->positions + (size_t)i * 3;
        float d = sqrtf((v[0] - centre[0]) * (v[0] - centre[0]) +
                        (v[1] - centre[1]) * (v[1] - centre[1]) +
                        (v[2] - centre[2]) * (v[2] - centre[2]));
        ASSERT_LE(d, radius) << "rider vertex " << i;
    }
    EXPECT_LE(farthest_from(bike->frame_model, bike->bodies[BODY_FRAME], centre), radius);
    EXPECT_LE(farthest_from(bike->front_wheel_model, bike->bodies[BODY_FRONT_WHEEL], centre),
              radius);
    EXPECT_LE(farthest_from(bike->rear_wheel_model, bike->bodies[BODY_REAR_WHEEL], centre),
              radius);
    EXPECT_LE(farthest_from(bike->swingarm_model, bike->bodies[BODY_SWINGARM], centre), radius);
}

} // namespace
