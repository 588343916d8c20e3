// Steering, balance and the rider's aids.
//
// A motorcycle stays up only when it is steered into its lean, so the rider here is a torque
// about the steering head. Its balance part is roll damping (steer into a fall in proportion to
// the roll rate), leveling (steer into the lean itself), the roll limit that damps harder past an
// angle, slow damping that scales both at walking pace, and landing damping that boosts the roll
// damping for a moment after the front wheel comes down. The player's part is either a direct
// torque on the bars or, with direct steering below 1, a wanted lean: the rider then steers for
// the roll rate that reaches it. Arcade bikes skip all that: a motor rolls the frame to the lean
// the steering asks for and the bars follow the front wheel's slip.
//
// Signs: the lean is positive leaning left and so is the roll rate (the frame's own z spin); a
// positive steering torque turns the bars left, and -steer x pi/4 is the lean full steering asks
// for.
//
// The dab foot comes out while the rider asks for it at low speed. A bike almost stopped and
// leaning over pivots on it toward the racing line, and a push of the foot rights a bike that
// leans further than its speed allows or toward the side the rider steers to.
#include "bike/bike_steering.h"

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/bike_step.h"
#include "bike/bike_terrain_contacts.h"
#include "services/util/math_util.h"
#include "services/util/sim_clock.h"
#include "services/util/sim_constants.h"
#include "world/line_table.h"
#include "world/terrain.h"
#include "world/timing_gates.h"

#include <math.h>

int (*bike_finished_hook)(Bike *bike);

static const float TICK = (float)PHYSICS_TICK;

// x moved amount toward 0, stopping at 0.
static float toward_zero(float x, float amount)
{
    if (x > amount)
        return x - amount;
    if (x < -amount)
        return x + amount;
    return 0;
}

static float speed_squared(dBodyID body)
{
    const dReal *v = dBodyGetLinearVel(body);
    return (float)(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The frame's roll rate: the z spin in its own axes, positive rolling left.
static float roll_rate(const Bike *b)
{
    dBodyID frame = b->bodies[BODY_FRAME];
    const dReal *w = dBodyGetAngularVel(frame);
    dVector3 local;
    dBodyVectorFromWorld(frame, w[0], w[1], w[2], local);
    return (float)local[2];
}

static bool touches(const WheelContact *c)
{
    return c->depth > 0;
}

// The unit steering axis in frame coordinates, which are also the steering body's.
static void steering_axis(const Bike *b, float a[3])
{
    const float *up = b->def.fork_upper_position, *low = b->def.fork_lower_position;
    float d[3] = {up[0] - low[0], up[1] - low[1], up[2] - low[2]};
    float length = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int i = 0; i < 3; i++)
        a[i] = d[i] / length;
}

// How far the bike may lean at squared speed s: 0 standing, rising toward roll_limit_angle up to
// 15 ft/s, then opening to a full turn at the dab speed m. The rows are taken in an order that
// never divides by zero, whatever m is. Squaring the fall-off `squarings` times gives its power
// (2: the fourth, 5: the thirty-second).
static float lean_limit(const Bike *b, float s, int squarings)
{
    float m2 = b->max_dab_speed * b->max_dab_speed;
    if (!(s > 0))
        return 0;
    if (s >= m2)
        return 2 * PI;
    if (s <= 225) {
        float x = 1 - clampf(s / m2, 0, 1);
        for (int i = 0; i < squarings; i++)
            x *= x;
        return (1 - x) * b->roll_limit_angle;
    }
    float open = clampf((s - 225) / (m2 - 225), 0, 1);
    return b->roll_limit_angle + (2 * PI - b->roll_limit_angle) * open;
}

void bike_steering_torque(Bike *b, float torque)
{
    float a[3];
    steering_axis(b, a);
    dVector3 w;
    dBodyVectorToWorld(b->bodies[BODY_FRAME], a[0], a[1], a[2], w);
    dBodyAddTorque(b->bodies[BODY_FRONT_WHEEL], torque * w[0], torque * w[1], torque * w[2]);
    dBodyAddTorque(b->bodies[BODY_FRAME], -torque * w[0], -torque * w[1], -torque * w[2]);
}

float bike_front_slip_angle(const Bike *b)
{
    float a[3];
    steering_axis(b, a);
    const dReal *v = dBodyGetLinearVel(b->bodies[BODY_FRONT_WHEEL]);
    dVector3 local;
    dBodyVectorFromWorld(b->bodies[BODY_FORK_UPPER], v[0], v[1], v[2], local);
    float vx = (float)local[0];
    // Along the line of the y-z plane across the steering axis, pointing backwards.
    float f = (float)(local[1] * -a[2] + local[2] * a[1]);
    if (vx * vx + f * f > 1)
        return -atan2f(vx, -f);
    return 0;
}

float bike_steer_toward(const Bike *b, float target)
{
    dJointID steering = b->joints[JOINT_STEERING];
    float angle = (float)dJointGetHingeAngle(steering);
    float rate = (float)dJointGetHingeAngleRate(steering);
    float e = toward_zero(clampf(target - angle, -0.25f, 0.25f), 1.0f / 32);
    float u = toward_zero(8 * e - rate, 1.0f / 2400);
    return clampf(u / 2, -2.0f / 3, 2.0f / 3);
}

// The commanded lean's share of the steering: the roll rate that reaches the lean limit of this
// speed in the steered direction, and a push on the bars while the roll rate is off it.
static float lean_command(const Bike *b, float cmd, float lean, float rate, float v)
{
    float rho = (lean_limit(b, v * v, 2) * -b->steer - lean) * 2.5f;
    bool back_to_upright = (lean >= 0 && rho < 0) || (lean < 0 && rho >= 0);
    float cap = back_to_upright ? 9.817477f : 3.926991f;
    rho = clampf(rho, -cap, cap);
    float e = clampf(rho - rate, -0.125f, 0.125f);
    float k = clampf(4 * (rate - rho + e), -1, 1);
    float a = b->steering_strength * k;
    return (cmd - a) * b->direct_steering + a;
}

// The balance torque of a front wheel rolling on the ground; decays the landing damping.
static float rolling_balance(Bike *b, float *cmd)
{
    dBodyID frame = b->bodies[BODY_FRAME];
    float rate = roll_rate(b);
    float lean = bike_body_lean(frame);
    float v = sqrtf(speed_squared(frame));

    float damping = rate * b->roll_damping * b->land_damping;
    if (b->land_damping > 1) {
        if (b->land_damping_falloff > 0)
            b->land_damping = fmaxf(b->land_damping - (b->land_damping_factor - 1) * TICK /
                                                          b->land_damping_falloff,
                                    1);
        else
            b->land_damping = 1;
    }
    float leveling = b->leveling * lean;
    if (v < b->slow_damping_speed) {
        float f = b->slow_damping_factor;
        float k = f + (1 - f) * clampf(v / b->slow_damping_speed, 0, 1);
        leveling *= k;
        damping *= k;
    }
    float over = fabsf(lean) - b->roll_limit_angle;
    if ((rate >= 0) == (lean >= 0) && over > 0)
        damping *= 1 + over * b->roll_limit_factor;
    if (b->direct_steering < 1)
        *cmd = lean_command(b, *cmd, lean, rate, v);
    return damping + leveling;
}

void bike_rider_steering(Bike *b)
{
    float cmd = b->steering_strength * b->steer * b->direct_steering;
    float balance;
    float wheel_rate = (float)dJointGetHingeAngleRate(b->joints[JOINT_FRONT_AXLE]);
    if (!touches(&b->front_contact) || wheel_rate <= PI / 4) {
        b->land_damping = b->land_damping_factor;
        balance = -50 * (float)dJointGetHingeAngle(b->joints[JOINT_STEERING]);
        if (!(b->flags & BIKE_AIR_STEERING))
            cmd = 0;
    } else {
        balance = rolling_balance(b, &cmd);
    }

    // A bike that struck another loses its balance for a while.
    float immunity = b->crash_immunity;
    if (immunity > 192) {
        balance *= -clampf((immunity - 192) / 64, 0, 1);
    } else if (immunity >= 0) {
        float limit = 200 * clampf((192 - immunity) / 192, 0, 1);
        balance = clampf(balance, -limit, limit);
    }

    float force = b->max_steering_force;
    bike_steering_torque(b, clampf(1.5f * (balance + cmd), -force, force));
}

void bike_arcade_steering(Bike *b)
{
    dBodyID frame = b->bodies[BODY_FRAME];
    float k = clampf((b->roll_damping - 40) * 0.025f, 0, 1);
    float target = -b->steer * PI / 4;
    float lean = bike_body_lean(frame);
    float speed = 16 * (1.5f - 0.5f * k) * fminf(fabsf(lean - target), 1.0f / 16);
    dVector3 z;
    dBodyVectorToWorld(frame, 0, 0, 1, z);
    Vec3 axis = vec3(z);
    bike_world_motor(frame, axis, target > lean ? speed : -speed, 1000);

    float cmd = bike_steer_toward(b, bike_front_slip_angle(b) - 0.5f * b->steer);
    bike_steering_torque(b, cmd * b->steering_strength);

    // Damps yaw through the sideways drift of a point far behind the frame.
    dVector3 u;
    dBodyGetRelPointVel(frame, 0, 0, 20, u);
    dBodyAddForceAtRelPos(frame, -0.25 * u[0], -0.25 * u[1], -0.25 * u[2], 0, 0, 20);
}

void bike_front_wheel_damping(Bike *b)
{
    dBodyID wheel = b->bodies[BODY_FRONT_WHEEL];
    const dReal *w = dBodyGetAngularVel(wheel);
    dVector3 a;
    dBodyVectorToWorld(wheel, 1, 0, 0, a);
    double spin = a[0] * w[0] + a[1] * w[1] + a[2] * w[2];
    double k = b->steering_damping;
    double t[3];
    for (int i = 0; i < 3; i++)
        t[i] = k * (a[i] * spin - w[i]);
    dBodyAddTorque(wheel, t[0], t[1], t[2]);
    dBodyAddTorque(b->bodies[BODY_FRAME], -t[0], -t[1], -t[2]);
}

static void cross(double out[3], const double a[3], const dReal b[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

void bike_joint_reactions(Bike *b)
{
    if (current_tick < 2 || b->crash_timer >= 1)
        return;
    for (int i = 0; i < BIKE_JOINTS; i++)
        if (!dJointGetBody(b->joints[i], 0) || !dJointGetBody(b->joints[i], 1))
            return;
    const dReal *p = dBodyGetPosition(b->bodies[BODY_FRAME]);
    double force[3] = {0, 0, 0}, moment[3] = {0, 0, 0};
    for (int i = 0; i < BIKE_JOINTS; i++) {
        const dJointFeedback *f = &b->joint_feedback[i];
        const dReal *p1 = dBodyGetPosition(dJointGetBody(b->joints[i], 0));
        const dReal *p2 = dBodyGetPosition(dJointGetBody(b->joints[i], 1));
        double r1[3] = {p1[0] - p[0], p1[1] - p[1], p1[2] - p[2]};
        double r2[3] = {p2[0] - p[0], p2[1] - p[1], p2[2] - p[2]};
        double m1[3], m2[3];
        cross(m1, r1, f->f1);
        cross(m2, r2, f->f2);
        for (int k = 0; k < 3; k++) {
            force[k] += f->f1[k] + f->f2[k];
            moment[k] += f->t1[k] + f->t2[k] + m1[k] + m2[k];
        }
    }
    dBodyAddForce(b->bodies[BODY_FRAME], -force[0], -force[1], -force[2]);
    dBodyAddTorque(b->bodies[BODY_FRAME], -moment[0], -moment[1], -moment[2]);
}

static void sample_position(float out[3], const LineSample *s)
{
    out[0] = s->x;
    out[1] = s->y;
    out[2] = s->z;
}

static void frame_position(const Bike *b, float out[3])
{
    const dReal *p = dBodyGetPosition(b->bodies[BODY_FRAME]);
    for (int i = 0; i < 3; i++)
        out[i] = (float)p[i];
}

// The centre of the gate the bike is to pass next; the frame's own position when the track has
// no such gate.
static void next_gate_centre(const Bike *b, float out[3])
{
    int k = b->gates_passed;
    int entry = -1;
    if (k >= 0 && k < first_lap_gates)
        entry = k;
    else if (k >= first_lap_gates && normal_lap_gates > 0)
        entry = first_lap_gates + (k - first_lap_gates) % normal_lap_gates;
    int gate = entry >= 0 && gate_sequence ? gate_sequence[entry] : -1;
    if (gate >= GATE_NO_SPLIT)
        gate -= GATE_NO_SPLIT;
    if (gate < 0 || gate >= timing_gate_count) {
        frame_position(b, out);
        return;
    }
    for (int i = 0; i < 3; i++)
        out[i] = timing_gates[gate].centre[i];
}

// The recorded line of a segment with the fewest ticks; null when the table cannot say.
static const AutopilotLine *best_line(int segment)
{
    if (segment >= first_lap_splits) {
        if (normal_lap_splits <= 0)
            return nullptr;
        segment = first_lap_splits + (segment - first_lap_splits) % normal_lap_splits;
    }
    if (!line_table || segment < 0 || segment >= line_table_segments)
        return nullptr;
    const AutopilotLine *slots = line_table + (long)segment * LINES_PER_SEGMENT;
    int best = 0;
    for (int i = 1; i < LINES_PER_SEGMENT; i++)
        if (slots[i].count > 0 &&
            (slots[best].count == 0 || slots[i].segment_ticks < slots[best].segment_ticks))
            best = i;
    return &slots[best];
}

static int nearest_sample(const AutopilotLine *line, const float p[3])
{
    int nearest = 0;
    float best = 0;
    for (int i = 0; i < line->count; i++) {
        const LineSample *s = &line->samples[i];
        float dx = s->x - p[0], dy = s->y - p[1], dz = s->z - p[2];
        float d = dx * dx + dy * dy + dz * dz;
        if (i == 0 || d < best) {
            best = d;
            nearest = i;
        }
    }
    return nearest;
}

void bike_lookahead_point(const Bike *b, float out[3], int depth)
{
    if (b->personality != 0) {
        const GrowArray *path = &b->path;
        if (b->path_target < path->count) {
            int i = b->path_target < 0 ? 0 : b->path_target;
            sample_position(out, (const LineSample *)path->items + i);
        } else {
            next_gate_centre(b, out);
        }
        return;
    }

    int segment = timing_segment_index(b->gates_passed) + depth;
    const AutopilotLine *line = best_line(segment);
    if (depth > 1 || !line || line->count < 2) {
        next_gate_centre(b, out);
        return;
    }
    float p[3];
    frame_position(b, p);
    int i = nearest_sample(line, p);
    if (i == line->count - 1) {
        bike_lookahead_point(b, out, depth + 1);
        return;
    }
    if (i + 4 < line->count) {
        sample_position(out, &line->samples[i + 4]);
        return;
    }
    const AutopilotLine *next = best_line(segment + 1);
    if (next && next->count > 0) {
        int j = i + 4 - line->count;
        sample_position(out, &next->samples[j < next->count - 1 ? j : next->count - 1]);
    } else {
        sample_position(out, &line->samples[i]);
    }
}

// Turns a stopped, leaning bike on its foot toward the racing line. True when that is all for
// this tick.
static bool pivot_turn(Bike *b)
{
    if (!(b->flags & BIKE_AUTO_DAB) || b->back_up > 0.125f)
        return false;
    dBodyID frame = b->bodies[BODY_FRAME];
    float target[3], p[3];
    bike_lookahead_point(b, target, 0);
    frame_position(b, p);
    float d[3] = {target[0] - p[0], target[1] - p[1], target[2] - p[2]};
    dVector3 z;
    dBodyVectorToWorld(frame, 0, 0, 1, z);
    float hx = (float)z[0], hz = (float)z[2];
    float h2 = hx * hx + hz * hz;
    if (h2 <= 1.0f / 1024)
        return false;
    float h = sqrtf(h2);
    float nx = hx / h, nz = hz / h; // backwards
    float along = d[0] * nx + d[2] * nz;
    float lateral = d[0] * nz - d[2] * nx; // positive to the rider's right
    float turn = lateral >= 0 ? -PI / 2 : PI / 2;
    const Vec3 up = {0, 1, 0};
    float full = 320 * b->total_mass;
    if (along >= 0 || fabsf(lateral) >= -0.25f * along) {
        bike_world_motor(frame, up, turn, full);
        float lift = 32 * b->total_mass;
        if (touches(&b->front_contact))
            dBodyAddForce(b->bodies[BODY_FRONT_WHEEL], 0, lift, 0);
        if (touches(&b->rear_contact))
            dBodyAddForce(b->bodies[BODY_REAR_WHEEL], 0, lift, 0);
        return true;
    }
    bike_world_motor(frame, up, turn, fabsf(lateral / (0.25f * along)) * full);
    return false;
}

// The foot pushes a leaning bike back up: past 1.25 times the lean its speed allows, or when the
// rider steers hard toward the foot's side.
static void righting_push(Bike *b, float lean, float v)
{
    float size = fabsf(lean);
    float rho = lean >= 0 ? -PI / 8 : PI / 8;
    if (size < PI / 16)
        rho *= size * 16 / PI;
    float rate = roll_rate(b);
    float f = 0;
    if (rho > 0 && rate < rho)
        f = -400;
    else if (rho < 0 && rate > rho)
        f = 400;
    if (size < PI / 32)
        f *= size * 32 / PI;
    float q = clampf((size - 1.25f * lean_limit(b, v * v, 5)) / 0.25f, 0, 1);
    float sigma = rho >= 0 ? -b->steer : b->steer;
    float w = clampf(2 * (sigma - 0.5f), 0, 1);
    f *= q + (1 - q) * w;
    if (f == 0)
        return;
    dBodyID frame = b->bodies[BODY_FRAME];
    const dReal *r = dBodyGetRotation(frame);
    if (r[5] >= 0.707) {
        dBodyAddForceAtRelPos(frame, 0, 0.125f * fabsf(f), 0, 0, 4, 0);
        dBodyAddRelForceAtRelPos(frame, f, 0, 0, 0, 4, 0);
    } else {
        dBodyAddForceAtRelPos(frame, 0, fabsf(f), 0, 0, 4, 0);
    }
}

void bike_rider_assists(Bike *b)
{
    if (b->crash_timer > 0) {
        b->dab_level = fminf(b->dab_level + 8 * TICK, 1);
        return;
    }
    if (b->dab == 0)
        return;
    dBodyID frame = b->bodies[BODY_FRAME];
    if (!touches(&b->front_contact)) {
        // The foot has to reach the ground from the rider's seat.
        const dReal *r = dBodyGetPosition(b->bodies[BODY_RIDER]);
        float centre[3] = {(float)r[0], (float)r[1], (float)r[2]};
        float point[3], normal[3], depth;
        if (!contact_sphere_terrain(terrain, centre, b->def.rider_position[1] + 1, point, normal,
                                    &depth))
            return;
    }
    float v = sqrtf(speed_squared(frame));
    if (v > b->max_dab_speed)
        return;
    float lean = bike_body_lean(frame);
    if (v > BIKE_DAB_SPEED &&
        !(touches(&b->front_contact) && touches(&b->rear_contact) && fabsf(lean) >= 0.5890486f))
        return;
    b->dab_level = fminf(b->dab_level + 8 * TICK, 1);
    if ((b->flags & BIKE_ARCADE) || b->crash_immunity > 0)
        return;

    float size = fabsf(lean);
    if (v < BIKE_STOPPED_SPEED && size > PI / 8 && size < 1.0995574f && timing_gate_count > 0 &&
        b->gates_passed > 0 && b->finished == 0) {
        if (!(bike_finished_hook && bike_finished_hook(b)) && pivot_turn(b))
            return;
    }
    righting_push(b, lean, v);
}
