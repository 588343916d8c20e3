// The rider-view camera: the eye rides on the rider's body, so it leans and bobs with the rider.
#include "shell/rider_view.h"

#include "race/race_start.h"
#include "services/util/sim_constants.h"
#include "shell/scene.h"
#include "shell/settings.h"

#include <math.h>
#include <stdio.h>

// Each frame camera_rider_view takes the pose afresh from the body through rider_view_eye, tilts
// the matrix in place with rider_view_tilt and hands both to scene_draw_world. Nothing is smoothed
// or carried over between frames.
int print_orientation;

// In the rider body's frame, ft: low in the seat, and up over the bars.
static const float EYE_LOW[3] = {0, 0.5f, -0.4f};
static const float EYE_HIGH[3] = {0, 1.058383f, -1.19337f};

void rider_view_eye(dBodyID body, float eye[3], float orientation[9])
{
    float h = (float)settings.first_person_height.value;
    dVector3 world;
    // A height of 0 gives EYE_LOW and 1 gives EYE_HIGH; 0.5 puts the eye near (0, 0.78, -0.80).
    dBodyGetRelPointPos(body, EYE_LOW[0] + (EYE_HIGH[0] - EYE_LOW[0]) * h,
                        EYE_LOW[1] + (EYE_HIGH[1] - EYE_LOW[1]) * h,
                        EYE_LOW[2] + (EYE_HIGH[2] - EYE_LOW[2]) * h, world);
    const dReal *r = dBodyGetRotation(body); // three rows of four
    for (int row = 0; row < 3; row++) {
        eye[row] = (float)world[row];
        for (int col = 0; col < 3; col++)
            orientation[row * 3 + col] = (float)r[row * 4 + col];
    }
}

void rider_view_tilt(float orientation[9], float angle)
{
    float c = cosf(angle), s = sinf(angle);
    for (int row = 0; row < 3; row++) {
        // Both old axes are saved because the up column is overwritten before the backward one is
        // computed from it. At 90 degrees backward becomes the old up, so the view points straight
        // down.
        float up = orientation[row * 3 + 1], back = orientation[row * 3 + 2];
        orientation[row * 3 + 1] = up * c - back * s;
        orientation[row * 3 + 2] = up * s + back * c;
    }
}

void camera_rider_view(dBodyID body, int shown_slot)
{
    // Without a body nothing is drawn and camera_velocity keeps its last value.
    if (!body)
        return;
    float eye[3], o[9];
    rider_view_eye(body, eye, o);
    // Logged before the tilt, so the axes are the body's own.
    if (print_orientation)
        printf("t=%f p0=%f p1=%f p2=%f x0=%f x1=%f x2=%f z0=%f z1=%f z2=%f\n",
               current_tick * PHYSICS_TICK, (double)eye[0], (double)eye[1], (double)eye[2],
               (double)o[0], (double)o[3], (double)o[6], (double)o[2], (double)o[5],
               (double)o[8]);
    rider_view_tilt(o, (float)(settings.first_person_angle.value * M_PI / 180.0));
    const dReal *v = dBodyGetLinearVel(body);
    for (int i = 0; i < 3; i++)
        camera_velocity[i] = (float)v[i];
    scene_draw_world(eye, o, shown_slot);
}
