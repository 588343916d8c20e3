// Cameras without a window: the mode fitted each frame and the Tab cycle, leaving the editor, the
// chase camera's pose and controls, the free camera's flight and aim, and the rider view's eye.
#include "bike/bike_controls.h"
#include "bike/bike_terrain_contacts.h"
#include "editor/editor.h"
#include "race/race_start.h"
#include "shell/cameras.h"
#include "shell/frame_loop.h"
#include "shell/menu.h"
#include "shell/options.h"
#include "shell/rider_view.h"
#include "shell/scene.h"
#include "shell/settings.h"
#include "tests/bike/dynamics_world.h"
#include "world/terrain.h"
#include "world/track_loader.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string>

namespace {

const float PI = 3.14159265358979f;

// The fixture puts one bike on a sloping ground as the player's own bike in the viewed slot, with
// a track loaded. Tests change these globals freely, since SetUp writes each of them again for the
// next test.
struct Cameras : ::testing::Test {
    DynamicsWorld world;
    Bike *bike = nullptr;
    FrameLoop loop;
    float channels[CHANNEL_COUNT] = {};

    void SetUp() override
    {
        // At x = 100, where the bike is placed, this gives a ground height of 5.
        world.ground([](float x, float) { return x * 0.05f; }); // a gentle slope up along x
        bike = world.add_bike("av250(2009)", 100, 100);
        // A fatal failure here makes the framework skip the test body, so the tests may use the
        // bike without checking it.
        ASSERT_NE(bike, nullptr);
        rider_bikes[0] = bike;
        rider_kinds[0] = SLOT_PLAYER;
        viewed_slot = 0;
        track_dir = "rabbithill";
        frame_loop_init(&loop, &frame_loop_platform_io);
    }
    void TearDown() override
    {
        // These globals outlive the fixture. They are cleared before its world member is
        // destroyed, so that no later code finds a pointer to this test's bike.
        rider_bikes[0] = nullptr;
        track_dir = nullptr;
    }
    float frame_y() { return (float)dBodyGetPosition(bike_frame_body(bike))[1]; }
    // The horizontal direction from the eye to the point it looks at, from the backward axis.
    static float look_yaw(const float o[9]) { return atan2f(-o[2], -o[8]); }
};

// Tab and fit are separate steps: camera_tab names the next mode and camera_fit_mode then replaces
// it when the situation does not allow it. Both are checked for each row, then together through
// the frame loop.
TEST_F(Cameras, TabCyclesTheModesAndTheFitFollowsWhatExists)
{
    // The first three fields are the situation, tab is the expected answer of camera_tab, and
    // fitted is what camera_fit_mode makes of that answer.
    struct Step {
        int editor, kind, from, tab, fitted;
    };
    const Step steps[] = {
        {0, SLOT_PLAYER, CAMERA_RIDER, CAMERA_CHASE, CAMERA_CHASE},
        {0, SLOT_PLAYER, CAMERA_CHASE, CAMERA_FREE, CAMERA_RIDER}, // the own bike has no free camera
        {0, SLOT_PLAYER, CAMERA_FREE, CAMERA_RIDER, CAMERA_RIDER},
        {1, SLOT_PLAYER, CAMERA_RIDER, CAMERA_EDITOR, CAMERA_EDITOR},
        {1, SLOT_PLAYER, CAMERA_EDITOR, CAMERA_CHASE, CAMERA_CHASE},
        {0, SLOT_AUTOPILOT, CAMERA_RIDER, CAMERA_CHASE, CAMERA_CHASE},
        {0, SLOT_AUTOPILOT, CAMERA_CHASE, CAMERA_FREE, CAMERA_FREE},
        {0, SLOT_AUTOPILOT, CAMERA_FREE, CAMERA_RIDER, CAMERA_RIDER},
        {0, SLOT_AUTOPILOT, CAMERA_TITLE, CAMERA_TITLE, CAMERA_RIDER}, // a track is loaded
    };
    for (const Step &s : steps) {
        editor_enabled = s.editor;
        rider_kinds[0] = s.kind;
        EXPECT_EQ(camera_tab(s.from), s.tab) << s.from << " " << s.kind << " " << s.editor;
        EXPECT_EQ(camera_fit_mode(s.tab), s.fitted) << s.from << " " << s.kind;
    }
    // Neither SetUp nor TearDown touches this switch, so it is turned off here.
    editor_enabled = 0;

    // Through the frame loop's own key handling, the own bike viewed: rider, chase, rider.
    rider_kinds[0] = SLOT_PLAYER;
    menu_screen = MENU_NONE;
    int tick_screen = menu_screen;
    int seen[3];
    for (int &mode : seen) {
        // 9 is the character code of Tab. The second press asks for the free camera, which the fit
        // turns into the rider view, so the third press arrives at the chase camera again.
        frame_loop_event(&loop, 9, 1, &tick_screen);
        loop.camera_mode = camera_fit_mode(loop.camera_mode);
        mode = loop.camera_mode;
    }
    EXPECT_EQ(seen[0], CAMERA_CHASE);
    EXPECT_EQ(seen[1], CAMERA_RIDER);
    EXPECT_EQ(seen[2], CAMERA_CHASE);

    // The order of these checks matters: the track is still loaded here, so only the bike is
    // missing. Below, both are missing, and the title camera wins over the free one.
    rider_bikes[0] = nullptr;
    EXPECT_EQ(camera_fit_mode(CAMERA_RIDER), CAMERA_FREE) << "no bike in the viewed slot";
    track_dir = nullptr;
    EXPECT_EQ(camera_fit_mode(CAMERA_FREE), CAMERA_TITLE);
    EXPECT_EQ(camera_tab(CAMERA_TITLE), CAMERA_TITLE);
}

// camera_tab does more than name the next mode: on leaving the editor mode it also moves the
// viewed bike up out of the ground.
TEST_F(Cameras, LeavingTheEditorLiftsABuriedBikeInQuarterFeet)
{
    float resting = frame_y();
    bike_translate(bike, 0, -1.3f, 0); // the editor raised the ground around it
    ASSERT_TRUE(bike_terrain_touching(bike));
    float buried = frame_y();
    EXPECT_EQ(camera_tab(CAMERA_EDITOR), CAMERA_CHASE);
    float lift = frame_y() - buried;
    // The two probes, half a step above and half a step below, place the point where contact ends
    // within 0.125 ft of the height the bike was left at. The last translation undoes them, so
    // that frame_y is comparable again below.
    bike_translate(bike, 0, 0.125f, 0);
    EXPECT_FALSE(bike_terrain_touching(bike)) << "clear half a step above where it was left";
    bike_translate(bike, 0, -0.25f, 0);
    EXPECT_TRUE(bike_terrain_touching(bike)) << "the step before still touched";
    bike_translate(bike, 0, 0.125f, 0);
    // The lift must be a whole number of quarter feet: 1.25 ft, for example, is 5 steps. The
    // tolerance is for rounding in the float heights.
    float steps = lift / 0.25f;
    EXPECT_NEAR(steps, roundf(steps), 1e-3f) << lift;
    EXPECT_GE(lift, 1.0f);
    EXPECT_LE(frame_y(), resting + 0.25f) << "no higher than one step above where it rested";
}

// The cases build on one another: the pose keeps its last horizontal direction between calls, so
// the final case depends on the call just before it.
TEST_F(Cameras, ChaseCameraBehindTheOwnBikeBlendsHeadingAndTravel)
{
    // The bike faces +x. At rest the camera looks along the heading from 10 ft behind.
    float eye[3], o[9];
    chase_camera_pose(&loop, bike, 1, eye, o);
    const float *c = shell_options.chase_center;
    dVector3 p;
    // The centre is given in the bike frame's own coordinates, so it is turned into a world point
    // before the eye is measured from it: 10 ft away horizontally and 5 ft above.
    dBodyGetRelPointPos(bike_frame_body(bike), c[0], c[1], c[2], p);
    EXPECT_NEAR(hypotf(eye[0] - (float)p[0], eye[2] - (float)p[2]), 10.0f, 1e-3f);
    EXPECT_NEAR(look_yaw(o), atan2f(1, 0), 1e-3f);
    EXPECT_NEAR(eye[1], (float)p[1] + 5, 1e-3f);
    // Orthonormal with y up and no roll.
    EXPECT_NEAR(o[3], 0.0f, 1e-6f);
    // The matrix is stored by rows, so the axes are its columns: this is the dot product of the
    // right and up axes. The zero in o[3] above means that the right axis is level.
    float up_dot = o[0] * o[1] + o[3] * o[4] + o[6] * o[7];
    EXPECT_NEAR(up_dot, 0.0f, 1e-5f);

    // At 20 ft/s along +z the blend factor is 0.5: L = h + 0.5 (v - h) = (0.5, 0, 10).
    dBodySetLinearVel(bike_frame_body(bike), 0, 0, 20);
    chase_camera_pose(&loop, bike, 1, eye, o);
    // The heading h is a unit vector while v has its full length, so the travel already dominates
    // at half blend: the yaw is about 0.05 rad, where the heading alone gives about 1.57.
    EXPECT_NEAR(look_yaw(o), atan2f(0.5f, 10), 1e-3f);
    settings.rigid_camera.index = 1;
    chase_camera_pose(&loop, bike, 1, eye, o);
    EXPECT_NEAR(look_yaw(o), atan2f(1, 0), 1e-3f) << "rigid: always the heading";
    settings.rigid_camera.index = 0;
    // At this speed the heading has no share left. With L = v = (0, 0, 40) the yaw is 0.
    dBodySetLinearVel(bike_frame_body(bike), 0, 0, 40);
    chase_camera_pose(&loop, bike, 1, eye, o);
    EXPECT_NEAR(look_yaw(o), 0.0f, 1e-3f) << "fast: the direction of travel";

    // A frame standing on its tail has no horizontal heading: the last direction stays.
    dBodySetLinearVel(bike_frame_body(bike), 0, 0, 0);
    dMatrix3 r;
    // The bike looks along its negative z axis, which now points straight up. Its horizontal part
    // has no length, and dividing by that would give values that are not finite.
    dRFromAxisAndAngle(r, 1, 0, 0, M_PI / 2); // the frame's z axis onto -y
    dBodySetRotation(bike_frame_body(bike), r);
    chase_camera_pose(&loop, bike, 1, eye, o);
    for (float v : o)
        EXPECT_TRUE(std::isfinite(v));
    // Yaw 0 is the direction left by the 40 ft/s case, not a default.
    EXPECT_NEAR(look_yaw(o), 0.0f, 1e-3f);
}

TEST_F(Cameras, ChaseCameraOfAnotherBikeFollowsItsControlsAndStaysAboveTheGround)
{
    rider_kinds[0] = SLOT_AUTOPILOT;
    // The eye must end 5 ft above the smoothed ground height, whatever lower height the controls
    // ask for.
    loop.chase_height = -20; // would put the camera under the slope
    float eye[3], o[9];
    chase_camera_pose(&loop, bike, 0, eye, o);
    EXPECT_NEAR(eye[1], terrain_height_smoothed(terrain, eye[0], eye[2], 10) + 5, 1e-3f);
    // Looking along -z, the yaw may come out as pi or -pi depending on the sign of a zero, hence
    // the absolute value.
    EXPECT_NEAR(fabsf(look_yaw(o)), PI, 1e-3f) << "yaw 0 looks along -z";

    loop.chase_height = 5;
    // Just above the nearest distance, so that the throttle, which moves the camera in, runs into
    // the limit of 0.25.
    loop.chase_distance = 0.26f;
    channels[CHANNEL_STEER] = 1;
    channels[CHANNEL_THROTTLE] = 1;
    channels[CHANNEL_SHIFT] = 1;
    for (int i = 0; i < 511; i++)
        chase_camera_control(&loop, channels);
    // Full steering turns pi / 512 a tick. At 128 ticks a second that is a quarter of pi each
    // second, and 511 ticks stop one short of the wrap.
    EXPECT_NEAR(loop.chase_yaw, PI * 511 / 512, 1e-3f);
    EXPECT_FLOAT_EQ(loop.chase_distance, 0.25f);
    // The shift channel raises the camera by 1/128 ft a tick, 1 ft/s, which gives about 8.99 here.
    EXPECT_NEAR(loop.chase_height, 5 + 511.0f / 128, 1e-3f);
    // Two more ticks make 513/512 of pi, which is the same direction as -511/512 of pi.
    chase_camera_control(&loop, channels);
    chase_camera_control(&loop, channels);
    EXPECT_NEAR(loop.chase_yaw, -PI * 511 / 512, 1e-3f) << "wrapped into [-pi, pi]";
    channels[CHANNEL_THROTTLE] = 0;
    channels[CHANNEL_FRONT_BRAKE] = 1;
    // These are 1280 ticks, or 10 s. The front brake moves the camera out at 2 ft/s, from 0.25 to
    // 20.25.
    for (int i = 0; i < 64 * 20; i++)
        chase_camera_control(&loop, channels);
    EXPECT_NEAR(loop.chase_distance, 20.25f, 1e-2f);
}

TEST_F(Cameras, FreeCameraFliesDownNoLowerThanTwoFeetOverTheGround)
{
    rider_kinds[0] = SLOT_AUTOPILOT;
    free_camera_position[0] = 60;
    free_camera_position[1] = 40;
    free_camera_position[2] = 60;
    free_camera_yaw = 0;
    free_camera_pitch = -1.2f;
    channels[CHANNEL_THROTTLE] = 1;
    float lowest_clearance = 1e9f;
    // In 4 s the camera would fly about 160 ft along its steep path, far more than the height it
    // starts with, so it must meet the limit on the way.
    for (int i = 0; i < 128 * 4; i++) {
        free_camera_control(&loop, channels);
        float *c = free_camera_position;
        lowest_clearance =
            fminf(lowest_clearance, c[1] - terrain_height_smoothed(terrain, c[0], c[2], 10));
    }
    EXPECT_GE(lowest_clearance, 2.0f - 1e-3f);
    EXPECT_LT(lowest_clearance, 2.1f) << "it reached the ground";
    // The net 20 ft/s² over 4 s gives 80. The speed goes on building while the ground holds the
    // camera up.
    EXPECT_NEAR(free_camera_speed, 80.0f, 0.01f) << "80 ft/s² less 60 of drag for 4 s";
    EXPECT_FLOAT_EQ(free_camera_pitch, -1.2f);

    channels[CHANNEL_THROTTLE] = 0;
    // At 60 ft/s² of drag, 80 ft/s is gone after about 1.33 s. The 2 s run on past that point,
    // which would show a speed going below zero.
    for (int i = 0; i < 256; i++)
        free_camera_control(&loop, channels);
    EXPECT_EQ(free_camera_speed, 0.0f) << "the drag stops it without reversing";
}

TEST_F(Cameras, FreeCameraTurnsTowardTheBikeWhileSitDabIsHeld)
{
    rider_kinds[0] = SLOT_AUTOPILOT;
    free_camera_position[0] = 60;
    free_camera_position[1] = 30;
    free_camera_position[2] = 140;
    free_camera_yaw = 2.5f;
    free_camera_pitch = 0.5f;
    channels[CHANNEL_DAB] = 1;
    for (int i = 0; i < 128 * 8; i++)
        free_camera_control(&loop, channels);
    // This points at the body's own position, so p follows the bike when the loop below moves it.
    const dReal *p = dBodyGetPosition(bike_frame_body(bike));
    const float *c = free_camera_position;
    float d[3] = {(float)p[0] - c[0], (float)p[1] - c[1], (float)p[2] - c[2]};
    EXPECT_NEAR(free_camera_yaw, atan2f(d[0], d[2]), 0.01f);
    EXPECT_NEAR(free_camera_pitch, atan2f(d[1], hypotf(d[0], d[2])), 0.01f);

    // Moving sideways it keeps tracking: the bike 1 s later is still straight ahead.
    dBodySetLinearVel(bike_frame_body(bike), 0, 0, 8);
    for (int i = 0; i < 128; i++) {
        // No physics step runs here, so the velocity alone would not move the body. The position
        // is advanced by hand at the same 8 ft/s.
        dBodySetPosition(bike_frame_body(bike), p[0], p[1], p[2] + 8 * PHYSICS_TICK);
        free_camera_control(&loop, channels);
    }
    // Only z is measured again, as the bike has moved along z alone.
    d[2] = (float)p[2] - c[2];
    EXPECT_NEAR(free_camera_yaw, atan2f(d[0], d[2]), 0.02f);

    // By hand: steering turns it at up to 3 pi / 8 per second.
    channels[CHANNEL_DAB] = 0;
    channels[CHANNEL_STEER] = 1;
    float before = free_camera_yaw;
    // The tracking above may leave a turning rate behind. Starting from zero makes the first
    // tick's gain exact: pi rad/s² for one tick.
    free_camera_yaw_rate = 0;
    free_camera_control(&loop, channels);
    EXPECT_NEAR(free_camera_yaw_rate, PI * (float)PHYSICS_TICK, 1e-5f) << "the rate ramps";
    EXPECT_GT(free_camera_yaw, before);
}

TEST_F(Cameras, FreeCameraLooksAlongItsYawAndPitch)
{
    float o[9];
    // Here yaw 0 looks along +z, the opposite of the chase camera's own yaw, and a negative pitch
    // looks down.
    camera_look_orientation(0.3f, -0.2f, o);
    float look[3] = {-o[2], -o[5], -o[8]};
    EXPECT_NEAR(look[0], sinf(0.3f) * cosf(0.2f), 1e-6f);
    EXPECT_NEAR(look[1], -sinf(0.2f), 1e-6f);
    EXPECT_NEAR(look[2], cosf(0.3f) * cosf(0.2f), 1e-6f);
    // The right axis is (-cos yaw, 0, sin yaw): with the look along +z and y up, right is -x.
    EXPECT_NEAR(o[0], -cosf(0.3f), 1e-6f);
    EXPECT_NEAR(o[6], sinf(0.3f), 1e-6f);
    EXPECT_GT(o[4], 0.9f) << "up is up";
}

TEST_F(Cameras, RiderViewEyeBetweenItsPointsTiltedDownByTheAngle)
{
    dBodyID body = bike_rider_body(bike);
    struct Row {
        double height;
        float local[3];
    };
    // Heights 0 and 1 are the two ends, and 0.5 lies exactly midway: (0.5 + 1.058383) / 2 =
    // 0.7791915.
    const Row rows[] = {{0, {0, 0.5f, -0.4f}},
                        {1, {0, 1.058383f, -1.19337f}},
                        {0.5, {0, 0.7791915f, -0.796685f}}};
    for (const Row &r : rows) {
        settings.first_person_height.value = r.height;
        float eye[3], o[9];
        rider_view_eye(body, eye, o);
        dVector3 want;
        dBodyGetRelPointPos(body, r.local[0], r.local[1], r.local[2], want);
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(eye[i], (float)want[i], 1e-4f) << r.height;
    }
    settings.first_person_height.value = 0;

    float eye[3], o[9], tilted[9];
    rider_view_eye(body, eye, o);
    memcpy(tilted, o, sizeof o);
    // A tilt of zero must leave the matrix as it was, which also makes the tilt below start from
    // the untilted view.
    rider_view_tilt(tilted, 0);
    for (int i = 0; i < 9; i++)
        EXPECT_FLOAT_EQ(tilted[i], o[i]);
    rider_view_tilt(tilted, 40 * PI / 180);
    float forward[3] = {-o[2], -o[5], -o[8]}, look[3] = {-tilted[2], -tilted[5], -tilted[8]};
    float up[3] = {o[1], o[4], o[7]};
    float cos_between = forward[0] * look[0] + forward[1] * look[1] + forward[2] * look[2];
    EXPECT_NEAR(acosf(cos_between), 40 * PI / 180, 1e-4f);
    // The arc cosine gives the size of the angle but not its side. A negative part along the old
    // up axis shows that the view turned down.
    EXPECT_LT(look[0] * up[0] + look[1] * up[1] + look[2] * up[2], 0) << "turned down";
    for (int c : {0, 3, 6})
        EXPECT_FLOAT_EQ(tilted[c], o[c]) << "about the right axis";
}

TEST_F(Cameras, RiderViewPrintsItsPoseOnlyWhenAskedAndSetsTheCameraVelocity)
{
    dBodyID body = bike_rider_body(bike);
    dBodySetLinearVel(body, 1, 2, 3);
    testing::internal::CaptureStdout();
    camera_rider_view(body, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FLOAT_EQ(camera_velocity[1], 2.0f);

    print_orientation = 1;
    // 64 ticks at 128 a second are the 0.5 s expected at the start of the line.
    current_tick = 64;
    testing::internal::CaptureStdout();
    camera_rider_view(body, 0);
    std::string line = testing::internal::GetCapturedStdout();
    // Switched off at once, before any check, as the fixture does not put it back.
    print_orientation = 0;
    float eye[3], o[9];
    rider_view_eye(body, eye, o);
    char want[256];
    // x and z are the first and third columns of the matrix, the right and backward axes, hence
    // the indices 0, 3, 6 and 2, 5, 8.
    snprintf(want, sizeof want, "t=%f p0=%f p1=%f p2=%f x0=%f x1=%f x2=%f z0=%f z1=%f z2=%f\n",
             0.5, eye[0], eye[1], eye[2], o[0], o[3], o[6], o[2], o[5], o[8]);
    EXPECT_EQ(line, want);
    EXPECT_FLOAT_EQ(camera_position[0], eye[0]) << "the scene took the eye";
}

} // namespace
