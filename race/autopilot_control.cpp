// Auto pilot control law. The path's recorded speeds give the target speed, cut for a bike in the
// way, for grip and ahead of jumps; a point a few samples ahead gives the turn radius and from it
// the lean wanted, which the slope and the tile's grip limit; a roll-rate law turns the lean error
// into steering. Everything is in feet, seconds and radians, in the horizontal axes of the bike's
// own motion. Every division that the bike's state could zero is bounded, so no NaN reaches the
// controls.
#include "race/autopilot_control.h"

#include "bike/bike_controls.h"
#include "bike/bike_steering.h"
#include "bike/bike_terrain_contacts.h"
#include "race/autopilot_drive.h"
#include "race/autopilot_local.h"
#include "race/lines.h"
#include "race/race_start.h"
#include "world/terrain.h"

#include <math.h>

static const float PI_F = 3.14159265f;
static const float G = 32.0f;              // ft/s²
static const float SLOWEST_SPEED = 0.5f;   // ft/s, what times to a point divide by at least
static const float FLATTEST_TAN = 0.000001f; // |tan(lean)| at least this
static const float RECOVER_AFTER = 3.0f;   // s without a target advance
static const float NO_JUMP = 1000000.0f;   // s
static const float MAX_GRIP_ANGLE = 1.1780972f; // 3 pi / 8
static const float JUMP_LEAN_CUT = 1.3744469f;  // pi/2 - pi/16

AutopilotAxes autopilot_axes(const Bike *bike)
{
    AutopilotAxes axes;
    dBodyID frame = bike->bodies[BODY_FRAME];
    axes.position = body_position(frame);
    Vec3 v = body_velocity(frame);
    float speed = sqrtf(length2(v));
    axes.heading = speed > 0 ? scale(v, -1 / speed) : Vec3{0, 0, 1};
    axes.side = {axes.heading.z, 0, -axes.heading.x};
    return axes;
}

void autopilot_box_corners(Vec3 out[4], Vec3 centre, const AutopilotAxes *axes, float a, float b,
                           float c, float d)
{
    const float s[4] = {a, a, c, c}, f[4] = {b, d, d, b};
    for (int k = 0; k < 4; k++)
        out[k] = add(centre, add(scale(axes->side, s[k]), scale(axes->heading, f[k])));
}

float autopilot_turn_radius(Vec3 point, float current, const AutopilotAxes *axes)
{
    Vec3 d = sub(point, axes->position);
    double a = dot(d, axes->side), b = -dot(d, axes->heading);
    if (b <= 0)
        return a >= 0 ? 10.0f : -10.0f;
    // Pushing the point away from the circle the bike turns on now makes the change of lean
    // proportionally larger, so the rider leans in early.
    double rc = current, ox = a - rc, oz = b;
    double len = sqrt(ox * ox + oz * oz);
    double nx = rc, nz = 0;
    if (len > 0) {
        nx = rc + ox / len * fabs(rc);
        nz = oz / len * fabs(rc);
    }
    a += 2 * (a - nx);
    b += 2 * (b - nz);
    if (fabs(a) < 0.000001)
        a = a < 0 ? -0.000001 : 0.000001;
    return (float)((a * a + b * b) / (2 * a));
}

float autopilot_speed_behind(Bike *bike, float current, const AutopilotAxes *axes, float v,
                             float target, const Bike *other)
{
    float elapsed = (float)((current_tick - race_start_tick) * PHYSICS_TICK);
    if (elapsed > 100)
        elapsed = 100;
    float f = autopilot_clamp((elapsed - 3) / 2, 0, 1) * autopilot_clamp((120 - elapsed) / 100, 0, 1);
    float gap = 12 + 8 * f;

    // The other's speed along this bike's turn: its velocity without the part toward the centre.
    dBodyID frame = other->bodies[BODY_FRAME];
    Vec3 pos = body_position(frame), vel = body_velocity(frame);
    double rx = (double)pos.x - (axes->position.x + (double)axes->side.x * current);
    double ry = (double)pos.y - axes->position.y;
    double rz = (double)pos.z - (axes->position.z + (double)axes->side.z * current);
    double r2 = rx * rx + ry * ry + rz * rz;
    Vec3 along = vel;
    if (r2 > 0) {
        double k = (vel.x * rx + vel.y * ry + vel.z * rz) / r2;
        along = {(float)(vel.x - k * rx), (float)(vel.y - k * ry), (float)(vel.z - k * rz)};
    }
    float vo = dot(along, axes->heading) < 0 ? sqrtf(length2(along)) : 0;
    float distance = sqrtf(length2(sub(pos, axes->position)));

    if (distance >= gap && vo < target) {
        float tau = (v - vo) / 5;
        float shortfall = (v * tau - 2.5f * tau * tau) - (vo * tau + distance);
        if (shortfall > -gap) {
            target += (vo - target) * autopilot_clamp((shortfall + gap) / 3, 0, 1);
            for (int &id : bike->followed_lines)
                id = 0; // a run held up by another bike says nothing about the line
        }
    }
    if (distance < gap && target > (1 - 0.25f * f) * vo)
        target = (1 - 0.25f * f) * vo;
    return target;
}

void autopilot_speed_control(Bike *bike, float v, float target)
{
    int crashed = autopilot_crashed(bike);
    if (!(bike->rear_contact.depth > 0)) {
        bike->front_brake = bike->rear_brake = 0;
        bike->clutch = 1;
        dBodyID frame = bike->bodies[BODY_FRAME];
        const dReal *aw = dBodyGetAngularVel(frame);
        dVector3 w;
        dBodyVectorFromWorld(frame, aw[0], aw[1], aw[2], w);
        float front = (float)dBodyGetPosition(bike->bodies[BODY_FRONT_WHEEL])[1];
        float rear = (float)dBodyGetPosition(bike->bodies[BODY_REAR_WHEEL])[1];
        float pitch = (float)w[0];
        if ((rear <= front || pitch >= 0) && pitch >= -PI_F / 4) {
            // A stopped rear wheel pitches the nose down.
            bike->throttle = 0;
            if (front - rear > 1 && pitch >= -PI_F / 8) {
                bike->clutch = 0;
                bike->rear_brake = 1;
            } else {
                bike->clutch = 0.125f;
            }
        } else {
            // A spinning one pitches it up.
            bike->throttle = crashed ? 0.0f : 1.0f;
            bike->clutch = 0.125f;
        }
        return;
    }
    float throttle, brake = 0;
    if (v < target - 1) {
        throttle = 1;
    } else if (v < target) {
        throttle = 1 - (v - (target - 1));
    } else {
        throttle = 0;
        brake = autopilot_clamp(v - target, 0, 1);
    }
    bike->throttle = crashed ? 0 : throttle;
    bike->front_brake = bike->rear_brake = brake;
    if (bike->gear > 0) {
        bike->clutch = 1;
    } else {
        // In first gear the clutch bites over the last 1000 rpm below the downshift speed.
        float rpm = bike->engine_speed * 9.549296f;
        bike->clutch = autopilot_clamp((rpm - (bike->def.downshift_rpm - 1000)) / 1000, 0, 1);
    }
}

// Path position at fractional index x, between points trunc(x) and trunc(x) + 1.
static Vec3 path_at(const Bike *bike, float x)
{
    int i = (int)x;
    Vec3 a = sample_position(autopilot_point(bike, i));
    Vec3 b = sample_position(autopilot_point(bike, i + 1));
    return add(a, scale(sub(b, a), x - (float)i));
}

// The pieces p-q and r-s cross in the x-z plane.
static bool pieces_cross(Vec3 p, Vec3 q, Vec3 r, Vec3 s)
{
    float a[3] = {p.x, p.y, p.z}, b[3] = {q.x, q.y, q.z}, c[3] = {r.x, r.y, r.z},
          d[3] = {s.x, s.y, s.z};
    return lines_straddle(a, b, c, d) && lines_straddle(c, d, a, b);
}

// The nearest other bike whose box ahead of it crosses this bike's and that is more ahead of
// this bike than this bike is of it; null when none.
static const Bike *bike_in_the_way(const Bike *bike, const AutopilotAxes *axes, float v)
{
    Vec3 own[4];
    autopilot_box_corners(own, {axes->position.x, 0, axes->position.z}, axes, -2, -(4 + v), 2, 4);
    const Bike *nearest = nullptr;
    float best = 1000000;
    for (const Bike *other : rider_bikes) {
        if (!other || other == bike)
            continue;
        AutopilotAxes theirs = autopilot_axes(other);
        float speed = sqrtf(length2(body_velocity(other->bodies[BODY_FRAME])));
        Vec3 box[4];
        autopilot_box_corners(box, {theirs.position.x, 0, theirs.position.z}, &theirs, -2,
                              -(4 + speed), 2, 4);
        for (int k = 0; k < 4; k++) {
            Vec3 p = own[k], q = own[(k + 1) & 3], r = box[k], s = box[(k + 1) & 3];
            if (!pieces_cross(p, q, r, s))
                continue;
            Vec3 d = sub(theirs.position, axes->position);
            float d2 = length2(d);
            if (d2 < best && dot(d, axes->heading) < -dot(d, theirs.heading)) {
                best = d2;
                nearest = other;
            }
            break;
        }
    }
    return nearest;
}

// Vertical force of a wheel's contact joint in the last world step (0 without contact).
static float contact_lift(const WheelContact *contact)
{
    return contact->depth > 0 ? (float)contact->feedback.f1[1] : 0.0f;
}

// Limits the lean wanted to what the ground's slope and the tile's grip allow at point.
static float grip_limit(const Bike *bike, Vec3 point, float wanted, float lean)
{
    if (!terrain || !terrain->tile_map)
        return wanted;
    float n[3];
    terrain_normal(terrain, point.x, point.z, n);
    dVector3 local;
    dBodyVectorFromWorld(bike->bodies[BODY_FRAME], n[0], n[1], n[2], local);
    float phi = atan2f((float)local[0], (float)local[1]);
    float p[3] = {point.x, point.y, point.z};
    float theta = atanf(terrain->tile_friction[contact_tile_at(terrain, p)][0]);
    if (theta > MAX_GRIP_ANGLE)
        theta = MAX_GRIP_ANGLE;
    return autopilot_clamp(wanted, lean - phi - theta, lean - phi + theta);
}

void autopilot_control(Bike *bike)
{
    if ((current_tick - bike->path_target_tick) * PHYSICS_TICK > RECOVER_AFTER) {
        bike->recovery_mode = 3;
        return;
    }
    bike->dab = 0;
    dBodyID frame = bike->bodies[BODY_FRAME];
    AutopilotAxes axes = autopilot_axes(bike);
    float progress = autopilot_path_progress(bike);
    int i = (int)progress;
    if (i > bike->path.count - 1)
        i = bike->path.count - 1;
    const LineSample *q = autopilot_point(bike, i);
    float v = sqrtf(length2(body_velocity(frame)));

    float target = fabsf(q->speed) +
                   (fabsf(autopilot_point(bike, i + 1)->speed) - fabsf(q->speed)) * (progress - (float)i);

    int jump = autopilot_air_stretch(bike, i);
    float to_jump = NO_JUMP;
    if (jump >= 0) {
        float gap = sqrtf(length2(sub(sample_position(q), axes.position)));
        to_jump = (float)(jump - i) * 0.25f + gap / (v > SLOWEST_SPEED ? v : SLOWEST_SPEED);
    }

    const dReal *aw = dBodyGetAngularVel(frame);
    dVector3 w;
    dBodyVectorFromWorld(frame, aw[0], aw[1], aw[2], w);
    float lean = bike_body_lean(frame);

    float load = (contact_lift(&bike->front_contact) + contact_lift(&bike->rear_contact)) /
                 (G * bike->total_mass);
    float ge = load - 1 > 1 ? load - 1 : 1;
    float max_rate = PI_F / ge;
    float tan_lean = tanf(lean);
    if (fabsf(tan_lean) < FLATTEST_TAN)
        tan_lean = tan_lean < 0 ? -FLATTEST_TAN : FLATTEST_TAN;
    float current_radius = -v * v / (tan_lean * ge * G);

    if (const Bike *other = bike_in_the_way(bike, &axes, v))
        target = autopilot_speed_behind(bike, current_radius, &axes, v, target, other);

    float gain = 4;
    Vec3 aim;
    if (bike->gates_passed < 1) {
        aim = path_at(bike, progress + 4);
    } else {
        int end = i + 7 < bike->path.count ? i + 7 : bike->path.count;
        int straight = 0;
        for (int j = i + 1; j < end; j++) {
            Vec3 d = sub(sample_position(autopilot_point(bike, j)), axes.position);
            if (fabsf(dot(d, axes.side)) > -dot(d, axes.heading) / 8)
                break;
            straight++;
        }
        float f = autopilot_clamp((20.0f - (float)straight) / 17.0f, 0, 1);
        gain = 4 * f;
        max_rate *= f;
        if (to_jump >= 2) {
            aim = path_at(bike, progress + (straight > 4 && fabsf(lean) < PI_F / 8 ? 3 : 2));
        } else {
            // Turning toward the take-off's direction of travel.
            float wj = autopilot_clamp(2 * (2 - to_jump), 0, 1);
            Vec3 a = sample_position(autopilot_point(bike, i + 3));
            Vec3 b = sample_position(autopilot_point(bike, jump + 3));
            Vec3 c = sample_position(autopilot_point(bike, jump));
            aim = add(a, scale(sub(sub(add(b, axes.position), c), a), wj));
        }
    }

    float radius = autopilot_turn_radius(aim, current_radius, &axes);
    float wanted = atan2f(-v * v / radius, G * ge);

    float limited = wanted;
    for (int j = i + 4; j >= i; j--)
        limited = grip_limit(bike, sample_position(autopilot_point(bike, j)), limited, lean);
    Vec3 wheel = add(body_position(bike->bodies[BODY_FRONT_WHEEL]),
                     scale(body_velocity(bike->bodies[BODY_FRONT_WHEEL]), 0.25f));
    limited = grip_limit(bike, wheel, limited, lean);
    if (limited != wanted) {
        float most = sqrtf(tanf(fabsf(limited)) * ge * fabsf(radius) * G);
        if (most < target)
            target = most;
        bike->grip_limit_tick = current_tick;
    }
    wanted = limited;

    float slide = sqrtf(length2(vec3(bike->front_contact.velocity)));
    // Our contacts say 0 for no contact, when the slide speed is that of the last touch.
    float traction = 1;
    if (bike->front_contact.depth > 0)
        traction = autopilot_clamp((16 - slide) / 16, 0, 1);
    if (v < 7.5f) {
        wanted = 0;
        traction = 1;
    } else if (v < 10) {
        float s = 0.4f * (v - 7.5f);
        wanted *= s;
        traction = 1 - (1 - traction) * s;
    }
    if (to_jump < 3) {
        float s = autopilot_clamp((3 - to_jump) / 2, 0, 1);
        traction += (1 - traction) * s;
        float keep = v > fabsf(q->speed) + 2 ? v : fabsf(q->speed) + 2;
        target += (keep - target) * s;
        float most = PI_F / 2 - JUMP_LEAN_CUT * s;
        wanted = autopilot_clamp(wanted, -most, most);
        max_rate += (PI_F / 8 - max_rate) * autopilot_clamp((3 - to_jump) / 3, 0, 1);
    }

    float rate = (wanted - lean) * gain;
    bool upright = (lean >= 0 && rate < 0) || (lean < 0 && rate >= 0);
    float limit = upright ? 2 * max_rate : max_rate;
    rate = autopilot_clamp(rate, -limit, limit);

    float wz = (float)w[2];
    float d = autopilot_clamp(rate - wz, -0.125f, 0.125f);
    float a0 = bike_steer_toward(bike, bike_front_slip_angle(bike));
    float steer = a0;
    if (bike->front_contact.depth > 0)
        steer = a0 + (4 * (wz - rate + d) - a0) * autopilot_clamp((4 - slide) / 4, 0, 1);
    bike->steer = autopilot_clamp(steer, -1, 1);

    autopilot_speed_control(bike, v, target);

    float t = traction * bike->throttle;
    if ((current_tick - bike->grip_limit_tick) * PHYSICS_TICK >= 1.0 / 8)
        t = autopilot_clamp(t, bike->last_throttle - 1.0f / 32, 1);
    else
        t = autopilot_clamp(t, 0, bike->last_throttle + 1.0f / 32);
    bike->last_throttle = t;
    bike->throttle = autopilot_crashed(bike) ? 0 : autopilot_clamp(t, 0, 1);
}
