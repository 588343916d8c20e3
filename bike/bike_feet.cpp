// The fallen rider's feet.
//
// The seed comes from the crash: the feet start where the pegs or the dab put them, with the
// rider body's speed there. Each tick they move on, fall under gravity, stop on the ground
// (0.25 ft above it, as the boot's sole), lose a sixteenth of their speed, and are then held by
// the legs: within thigh plus shin of their hip, and never above the plane one foot below the
// hips along the rider's down axis. The drawing hangs the legs on these points; nothing here
// touches the physics.
#include "bike/bike_feet.h"

#include "bike/bike.h"
#include "bike/bike_terrain_contacts.h"
#include "bike/vec3.h"
#include "services/util/sim_constants.h"
#include "world/terrain.h"

#include <math.h>

const float SOLE = 0.25f;            // ft a resting foot stays above the ground
const float FOOT_DAMPING = 0.9375f;  // per tick
const float DAB_FALL = 4;            // dab level per second

// Replaces the velocity's part along the unit axis with the body's velocity there.
static void take_speed_along(dBodyID body, Vec3 at, Vec3 axis, float velocity[3])
{
    Vec3 v = vec3(velocity);
    Vec3 w = body_point_velocity(body, at);
    vec3_store(velocity, add(sub(v, scale(axis, dot(v, axis))), scale(axis, dot(w, axis))));
}

static void move_foot(const Bike *b, float pos[3], float vel[3], const float hip[3], float reach,
                      const float plane_point[3], const float down[3])
{
    dBodyID rider = b->bodies[BODY_RIDER];
    vel[1] -= (float)(GRAVITY * PHYSICS_TICK);
    float ground = bike_terrain_height(terrain, pos[0], pos[2]);
    if (pos[1] < ground + SOLE) {
        pos[1] = ground + SOLE;
        vel[0] = vel[1] = vel[2] = 0;
    }
    for (int k = 0; k < 3; k++)
        vel[k] *= FOOT_DAMPING;
    bike_foot_reach(rider, hip, reach, pos, vel);
    bike_foot_plane(rider, plane_point, down, pos, vel);
}

void bike_foot_reach(dBodyID body, const float hip[3], float reach, float foot[3],
                     float velocity[3])
{
    Vec3 h = vec3(hip);
    Vec3 d = sub(vec3(foot), h);
    float distance2 = length2(d);
    if (distance2 < reach * reach || !(distance2 > 0))
        return;
    Vec3 n = scale(d, 1 / sqrtf(distance2));
    vec3_store(foot, add(h, scale(n, reach)));
    take_speed_along(body, h, n, velocity);
}

void bike_foot_plane(dBodyID body, const float point[3], const float normal[3], float foot[3],
                     float velocity[3])
{
    Vec3 u = vec3(normal);
    float s = dot(sub(vec3(foot), vec3(point)), u);
    if (s >= 0)
        return;
    Vec3 p = add(vec3(foot), scale(u, -s));
    vec3_store(foot, p);
    take_speed_along(body, p, u, velocity);
}

void bike_update_foot_points(Bike *b)
{
    b->dab_level = fmaxf(b->dab_level - (float)(DAB_FALL * PHYSICS_TICK), 0);
    if (b->crash_timer <= 0)
        return;
    for (int k = 0; k < 3; k++) {
        b->left_foot_pos[k] += b->left_foot_vel[k] * (float)PHYSICS_TICK;
        b->right_foot_pos[k] += b->right_foot_vel[k] * (float)PHYSICS_TICK;
    }
    dBodyID rider = b->bodies[BODY_RIDER];
    const BikeDef *d = &b->def;
    float left_hip[3], right_hip[3], down[3], plane_point[3];
    vec3_store(left_hip, body_point(rider, vec3(d->hips[0])));
    vec3_store(right_hip, body_point(rider, vec3(d->hips[1])));
    Vec3 u = body_direction(rider, {0, -1, 0});
    vec3_store(down, u);
    vec3_store(plane_point, add(vec3(left_hip), u));
    float reach = d->thigh + d->shin;
    move_foot(b, b->left_foot_pos, b->left_foot_vel, left_hip, reach, plane_point, down);
    move_foot(b, b->right_foot_pos, b->right_foot_vel, right_hip, reach, plane_point, down);
}
