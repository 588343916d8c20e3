// Cameras: the mode fitted to what exists each frame, the Tab cycle, the chase camera behind a
// bike and the free-flying camera, with the controls that steer them while another rider is
// viewed. Every camera has the world's y axis as up and no roll.
//
// The own bike's chase camera looks along the bike's heading when slow and along its direction
// of travel when fast, blending between 10 and 30 ft/s, so a slide or a wheelie does not swing
// the view about. Both cameras keep clear of the ground by the smoothed height under them.
#include "shell/cameras.h"

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/bike_terrain_contacts.h"
#include "editor/editor.h"
#include "race/race_start.h"
#include "services/util/math_util.h"
#include "services/util/sim_constants.h"
#include "shell/frame_loop.h"
#include "shell/options.h"
#include "shell/scene.h"
#include "shell/settings.h"
#include "world/terrain.h"
#include "world/track_loader.h"

#include <math.h>

static const float OWN_CHASE_DISTANCE = 10, OWN_CHASE_HEIGHT = 5;
static const float CHASE_MIN_DISTANCE = 0.25f;
static const float CHASE_GROUND_CLEARANCE = 5, FREE_GROUND_CLEARANCE = 2;
static const float GROUND_SMOOTHING_RADIUS = 10;
static const float FREE_MAX_SPEED = 100, FREE_ACCELERATION = 80, FREE_DRAG = 60;
static const int LIFT_STEPS_MAX = 4096; // 1024 ft: ends the lift even if the ground never lets go

// For the run.
float free_camera_yaw, free_camera_pitch;
float free_camera_yaw_rate, free_camera_pitch_rate;
float free_camera_speed;
// The last horizontal direction the chase camera looked along; for the run.
static float s_chase_direction[2] = {0, -1};

int camera_fit_mode(int mode)
{
    if (track_dir && mode == CAMERA_TITLE)
        mode = CAMERA_RIDER;
    if (rider_kinds[viewed_slot] == SLOT_PLAYER && mode != CAMERA_EDITOR && mode != CAMERA_RIDER &&
        mode != CAMERA_CHASE)
        mode = CAMERA_RIDER;
    if (!rider_bikes[viewed_slot])
        mode = CAMERA_FREE;
    if (!track_dir)
        mode = CAMERA_TITLE;
    return mode;
}

// Every bike a little above the ground after the editor: raised in 0.25 ft steps while it
// touches.
static void camera_lift_bikes_from_ground(void)
{
    for (int slot = 0; slot < MAX_RIDERS; slot++) {
        Bike *bike = rider_bikes[slot];
        if (!bike)
            continue;
        bike_translate(bike, 0, 0.125f, 0);
        for (int step = 0; step < LIFT_STEPS_MAX && bike_terrain_contacts(bike); step++) {
            bike_translate(bike, 0, 0.25f, 0);
            dJointGroupEmpty(contact_group);
        }
        bike_translate(bike, 0, -0.125f, 0);
    }
    dJointGroupEmpty(contact_group);
}

int camera_tab(int mode)
{
    switch (mode) {
    case CAMERA_RIDER:
        return editor_enabled ? CAMERA_EDITOR : CAMERA_CHASE;
    case CAMERA_EDITOR:
        terrain_update_all(terrain);
        camera_lift_bikes_from_ground();
        return CAMERA_CHASE;
    case CAMERA_CHASE:
        return CAMERA_FREE;
    case CAMERA_FREE:
        return CAMERA_RIDER;
    default:
        return mode;
    }
}

static float wrap(float a)
{
    if (a > PI)
        a -= 2 * PI;
    else if (a < -PI)
        a += 2 * PI;
    return a;
}

static void keep_above_ground(float p[3], float clearance)
{
    if (!terrain->heights)
        return;
    float ground = terrain_height_smoothed(terrain, p[0], p[2], GROUND_SMOOTHING_RADIUS) + clearance;
    if (p[1] < ground)
        p[1] = ground;
}

// Columns right, up, backward from the backward and right axes; up = backward x right.
static void set_axes(float o[9], const float right[3], const float back[3])
{
    float up[3] = {back[1] * right[2] - back[2] * right[1], back[2] * right[0] - back[0] * right[2],
                   back[0] * right[1] - back[1] * right[0]};
    for (int row = 0; row < 3; row++) {
        o[row * 3] = right[row];
        o[row * 3 + 1] = up[row];
        o[row * 3 + 2] = back[row];
    }
}

void camera_look_orientation(float yaw, float pitch, float orientation[9])
{
    float back[3] = {-sinf(yaw) * cosf(pitch), -sinf(pitch), -cosf(yaw) * cosf(pitch)};
    float right[3] = {-cosf(yaw), 0, sinf(yaw)};
    set_axes(orientation, right, back);
}

// The horizontal direction the chase camera looks along.
static void chase_direction(const FrameLoop *loop, const Bike *bike, int own, float l[2])
{
    if (!own) {
        l[0] = -sinf(loop->chase_yaw);
        l[1] = -cosf(loop->chase_yaw);
        return;
    }
    dBodyID frame = bike_frame_body(bike);
    const dReal *r = dBodyGetRotation(frame);
    const dReal *vel = dBodyGetLinearVel(frame);
    float h[2] = {-(float)r[2], -(float)r[10]};
    float v[2] = {(float)vel[0], (float)vel[2]};
    float s = sqrtf(v[0] * v[0] + v[1] * v[1]);
    if (settings.rigid_camera.index == 1) {
        l[0] = h[0];
        l[1] = h[1];
    } else if (s >= 30) {
        l[0] = v[0];
        l[1] = v[1];
    } else {
        float f = clampf((s - 10) * 0.05f, 0, 1);
        l[0] = h[0] + f * (v[0] - h[0]);
        l[1] = h[1] + f * (v[1] - h[1]);
    }
}

void chase_camera_pose(const FrameLoop *loop, const Bike *bike, int own, float eye[3],
                       float orientation[9])
{
    float distance = own ? OWN_CHASE_DISTANCE : loop->chase_distance;
    float height = own ? OWN_CHASE_HEIGHT : loop->chase_height;
    const float *c = shell_options.chase_center;
    dVector3 p;
    dBodyGetRelPointPos(bike_frame_body(bike), c[0], c[1], c[2], p);

    float l[2];
    chase_direction(loop, bike, own, l);
    // A bike standing on its nose or tail, or the blend cancelling out, has no horizontal
    // direction: keep the last one looked along.
    float length = sqrtf(l[0] * l[0] + l[1] * l[1]);
    if (length > 1e-6f) {
        s_chase_direction[0] = l[0] / length;
        s_chase_direction[1] = l[1] / length;
    }
    eye[0] = (float)p[0] - s_chase_direction[0] * distance;
    eye[2] = (float)p[2] - s_chase_direction[1] * distance;
    eye[1] = (float)p[1] + height;
    keep_above_ground(eye, CHASE_GROUND_CLEARANCE);

    float d[3] = {eye[0] - (float)p[0], eye[1] - (float)p[1], eye[2] - (float)p[2]};
    float dl = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    float hl = sqrtf(d[0] * d[0] + d[2] * d[2]);
    float back[3] = {d[0] / dl, d[1] / dl, d[2] / dl};
    float right[3] = {d[2] / hl, 0, -d[0] / hl};
    set_axes(orientation, right, back);
}

void chase_camera_view(const FrameLoop *loop)
{
    Bike *bike = rider_bikes[viewed_slot];
    if (!bike)
        return;
    float eye[3], o[9];
    chase_camera_pose(loop, bike, rider_kinds[viewed_slot] == SLOT_PLAYER, eye, o);
    for (float &v : camera_velocity)
        v = 0;
    scene_draw_world(eye, o, -1);
    const dReal *vel = dBodyGetLinearVel(bike_frame_body(bike));
    for (int i = 0; i < 3; i++)
        camera_velocity[i] = (float)vel[i];
}

void free_camera_view(void)
{
    float o[9];
    camera_look_orientation(free_camera_yaw, free_camera_pitch, o);
    for (float &v : camera_velocity)
        v = 0;
    scene_draw_world(free_camera_position, o, -1);
}

void chase_camera_control(FrameLoop *loop, const float channels[CHANNEL_COUNT])
{
    loop->chase_yaw = wrap(loop->chase_yaw + channels[CHANNEL_STEER] * PI / 512);
    if (channels[CHANNEL_THROTTLE] > 0.5f) {
        loop->chase_distance -= 1.0f / 64;
        if (loop->chase_distance < CHASE_MIN_DISTANCE)
            loop->chase_distance = CHASE_MIN_DISTANCE;
    }
    if (channels[CHANNEL_FRONT_BRAKE] > 0.5f)
        loop->chase_distance += 1.0f / 64;
    loop->chase_height += (float)PHYSICS_TICK * channels[CHANNEL_SHIFT];
}

// The rate toward the target by at most pi t.
static float approach(float rate, float target, float t)
{
    rate -= target;
    if (rate >= 0)
        rate = fmaxf(rate - PI * t, 0);
    else
        rate = fminf(rate + PI * t, 0);
    return rate + target;
}

// Target turn rates that bring the camera onto the viewed bike and keep it on it.
static void aim_at_bike(const Bike *bike, int paused, float t, float *ry, float *rq)
{
    dBodyID frame = bike_frame_body(bike);
    const dReal *p = dBodyGetPosition(frame);
    const dReal *v = dBodyGetLinearVel(frame);
    const float *c = free_camera_position;
    float d0[3], d1[3];
    for (int i = 0; i < 3; i++) {
        d0[i] = (float)p[i] - c[i];
        d1[i] = (float)(p[i] + v[i] * t) - c[i];
    }
    float y0 = atan2f(d0[0], d0[2]), y1 = atan2f(d1[0], d1[2]);
    float yaw_rate = paused ? 0 : clampf(wrap(y1 - y0) / t, -2 * PI, 2 * PI);
    float e = wrap(y0 - free_camera_yaw);
    if ((yaw_rate > 0 && e < 0) || (yaw_rate < 0 && e > 0))
        yaw_rate = 0;
    *ry = yaw_rate + clampf(e, -PI / 2, PI / 2);

    float q0 = atan2f(d0[1], sqrtf(d0[0] * d0[0] + d0[2] * d0[2]));
    float q1 = atan2f(d1[1], sqrtf(d1[0] * d1[0] + d1[2] * d1[2]));
    float pitch_rate = paused ? 0 : clampf((q1 - q0) / t, -2 * PI, 2 * PI);
    e = q0 - free_camera_pitch;
    if ((pitch_rate > 0 && e < 0) || (pitch_rate < 0 && e > 0))
        pitch_rate = 0;
    *rq = e * PI / 4 + pitch_rate;
}

void free_camera_control(const FrameLoop *loop, const float channels[CHANNEL_COUNT])
{
    const float t = (float)PHYSICS_TICK;
    const Bike *bike = rider_bikes[viewed_slot];
    float ry, rq;
    if (channels[CHANNEL_DAB] > 0.125f && bike) {
        aim_at_bike(bike, loop->paused, t, &ry, &rq);
    } else {
        ry = channels[CHANNEL_STEER] * 3 * PI / 8;
        rq = channels[CHANNEL_SHIFT] * PI / 4;
    }
    free_camera_yaw_rate = approach(free_camera_yaw_rate, ry, t);
    free_camera_pitch_rate = approach(free_camera_pitch_rate, rq, t);
    free_camera_yaw = wrap(free_camera_yaw + free_camera_yaw_rate * t);
    free_camera_pitch = clampf(free_camera_pitch + free_camera_pitch_rate * t, -PI / 2, PI / 2);

    float s = free_camera_speed;
    if (channels[CHANNEL_THROTTLE] > 0.5f)
        s = fminf(s + FREE_ACCELERATION * t, FREE_MAX_SPEED);
    if (channels[CHANNEL_FRONT_BRAKE] > 0.5f)
        s = fmaxf(s - FREE_ACCELERATION * t, -FREE_MAX_SPEED);
    s = s > 0 ? fmaxf(s - FREE_DRAG * t, 0) : fminf(s + FREE_DRAG * t, 0);
    free_camera_speed = s;
    if (fabsf(s) <= 0.0001f)
        return;
    float y = free_camera_yaw, q = free_camera_pitch;
    float *c = free_camera_position;
    c[0] += s * t * sinf(y) * cosf(q);
    c[1] += s * t * sinf(q);
    c[2] += s * t * cosf(y) * cosf(q);
    keep_above_ground(c, FREE_GROUND_CLEARANCE);
}
