// The packed bike state: packing a bike, posing a bike from a record, and moving a remote bike on
// between records.
//
// A record holds the frame's position and orientation, the joints' positions, the rider's offset
// and orientation, a status byte and the engine speed. Each value v of a range [lo, hi] becomes
// the code floor((v - lo) / (hi - lo) * (2^n - 1)) of n bits, so both ends of a range come back
// exactly; codes are little-endian. Positions range over the loaded terrain's square (heights
// from its lowest point), so a record only means something on the track it was made on.
//
// Version 5 (39 bytes): 0 frame x, y, z (3 bytes each); 9 frame quaternion w, x, y, z (2 each,
// over -1..1); 17 steering angle (-pi/4..pi/4); 18 swingarm angle (-travel..0); 19 fork slider
// (-travel..0); 20 rider minus frame position, world axes (2 each, -16..16 ft); 26 rider
// quaternion; 34, 35 front and rear axle angles (-pi..pi); 36 status; 37 engine rpm (0..32768).
// Version 4 (26 bytes) has one byte at 20 for the rider's place along the definition's old
// rider axis instead of offset and quaternion; it is read, never written.
//
// Status: riding, bits 0-2 the gear, bit 3 the dab foot out, bits 4-7 the throttle in
// fifteenths; crashed, bits 0-2 are 7 (a riding bike has gears 0 to 5) and bits 4-7 tell how far
// the crash timer is from its end.
//
// Unpacking rebuilds every body from the frame outwards through the definition's rest geometry:
// the joints' own angles put the forks, swingarm and wheels where the physics would hold them.
// Velocities come from the move since the previous record, so drawing, sound and collisions see
// a replayed bike moving.
#include "bike/bike_state.h"

#include "bike/bike.h"
#include "bike/bike_feet.h"
#include "bike/bike_terrain_contacts.h"
#include "bike/vec3.h"
#include "services/util/byte_cursor.h"
#include "services/util/sim_clock.h"
#include "services/util/sim_constants.h"
#include "world/terrain.h"

#include <math.h>
#include <string.h>

const double RPM_PER_RAD_S = 9.549296585513721;
const double RPM_RANGE = 32768;
const double RIDER_RANGE = 16; // ft, each axis of the rider's offset
const double STEERING_RANGE = M_PI / 4;
const float DAB_RISE = 8; // dab level per second while a record shows the foot out

enum { STATUS_CRASHED = 7 };

static double top_code(int bits)
{
    return (double)((1u << bits) - 1);
}

static uint32_t quantise(double v, double lo, double hi, int bits)
{
    if (!(v > lo)) // NaN too
        return 0;
    if (v >= hi)
        return (1u << bits) - 1;
    double code = floor((v - lo) / (hi - lo) * top_code(bits));
    return code <= 0 ? 0 : code >= top_code(bits) ? (1u << bits) - 1 : (uint32_t)code;
}

static double dequantise(uint32_t code, double lo, double hi, int bits)
{
    return lo + (double)code / top_code(bits) * (hi - lo);
}

// The terrain square the positions range over.
static void field_square(double *extent, double *low)
{
    *extent = terrain ? terrain->extent : 0;
    *low = terrain ? terrain->min_height : 0;
}

static void put(ByteCursor *c, double v, double lo, double hi, int bits)
{
    byte_put(c, quantise(v, lo, hi, bits), bits / 8);
}

static double get(ByteCursor *c, double lo, double hi, int bits)
{
    return dequantise(byte_get(c, bits / 8), lo, hi, bits);
}

static void put_quaternion(ByteCursor *c, const dReal *q)
{
    for (int i = 0; i < 4; i++)
        put(c, q[i], -1, 1, 16);
}

static void get_quaternion(ByteCursor *c, dQuaternion q)
{
    for (int i = 0; i < 4; i++)
        q[i] = get(c, -1, 1, 16);
}

static int clamp_int(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

static uint8_t status_byte(const Bike *b)
{
    if (b->crash_timer >= 1) {
        int64_t nibble = ((int64_t)b->crash_timer * 15 - 15) / 127;
        return (uint8_t)(STATUS_CRASHED | (nibble < 15 ? nibble : 15) << 4);
    }
    float t = b->throttle * 15;
    int throttle = t >= 15 ? 15 : t > 0 ? (int)t : 0;
    return (uint8_t)(clamp_int(b->gear, 0, 6) | (b->dab_level > 0) << 3 | throttle << 4);
}

// body at the point p of parent's own frame.
static void place_at(dBodyID body, dBodyID parent, double px, double py, double pz)
{
    dVector3 w;
    dBodyGetRelPointPos(parent, px, py, pz, w);
    dBodySetPosition(body, w[0], w[1], w[2]);
}

static void place_at(dBodyID body, dBodyID parent, const float to[3], const float from[3])
{
    place_at(body, parent, to[0] - from[0], to[1] - from[1], to[2] - from[2]);
}

// body turned as parent, then by angle about an axis of parent's frame.
static void turn_as(dBodyID body, dBodyID parent, double ax, double ay, double az, double angle)
{
    dMatrix3 r, out;
    dRFromAxisAndAngle(r, ax, ay, az, angle);
    dMultiply0_333(out, dBodyGetRotation(parent), r);
    dBodySetRotation(body, out);
}

static void quaternion_of(dBodyID body, float q[4])
{
    const dReal *b = dBodyGetQuaternion(body);
    for (int i = 0; i < 4; i++)
        q[i] = (float)b[i];
}

static void quat_matrix(double m[9], double w, double x, double y, double z)
{
    m[0] = 1 - 2 * (y * y + z * z);
    m[1] = 2 * (x * y - w * z);
    m[2] = 2 * (x * z + w * y);
    m[3] = 2 * (x * y + w * z);
    m[4] = 1 - 2 * (x * x + z * z);
    m[5] = 2 * (y * z - w * x);
    m[6] = 2 * (x * z - w * y);
    m[7] = 2 * (y * z + w * x);
    m[8] = 1 - 2 * (x * x + y * y);
}

namespace {
struct D3 {
    double x, y, z;
};
} // namespace

static D3 d3_sub(D3 a, D3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

static D3 d3_cross(D3 a, D3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

static double d3_dot(D3 a, D3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

static D3 d3_scale(D3 a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}

// The part of a perpendicular to the unit axis n.
static D3 d3_across(D3 a, D3 n)
{
    return d3_sub(a, d3_scale(n, d3_dot(a, n)));
}

// The record's crash state, gear, throttle; the result says whether the dab foot is out.
static int apply_status(Bike *b, int status)
{
    dBodyID frame = b->bodies[BODY_FRAME], rider = b->bodies[BODY_RIDER];
    if ((status & 7) == STATUS_CRASHED) {
        if (b->crash_timer == 0) {
            bike_foot_points(b, b->left_foot_pos, nullptr, b->right_foot_pos, nullptr);
            vec3_store(b->left_foot_vel, body_point_velocity(rider, vec3(b->left_foot_pos)));
            vec3_store(b->right_foot_vel, body_point_velocity(rider, vec3(b->right_foot_pos)));
        }
        dJointAttach(b->joints[JOINT_RIDER], nullptr, nullptr);
        b->throttle = 0;
        b->crash_timer = (status >> 4) * 127 / 15 + 1;
        return 1;
    }
    if (b->crash_timer != 0) {
        // The joint takes its frame from the bodies as they stand: attach on the seat, then put
        // the recorded pose back.
        dVector3 position;
        dQuaternion q;
        memcpy(position, dBodyGetPosition(rider), sizeof position);
        memcpy(q, dBodyGetQuaternion(rider), sizeof q);
        const BikeDef *d = &b->def;
        place_at(rider, frame, d->rider_position, d->frame_position);
        dBodySetRotation(rider, dBodyGetRotation(frame));
        dJointAttach(b->joints[JOINT_RIDER], rider, frame);
        dBodySetPosition(rider, position[0], position[1], position[2]);
        dBodySetQuaternion(rider, q);
    }
    b->crash_timer = 0;
    int gear = status & 7;
    gear = gear > 5 ? 5 : gear;
    while (gear > 0 && !(b->def.gear_ratios[gear] > 0))
        gear--;
    b->gear = gear;
    b->throttle = (float)(status >> 4) / 15;
    return (status >> 3) & 1;
}

int bike_state_size(int version)
{
    return version == 4 ? BIKE_STATE_SIZE_V4 : version == 5 ? BIKE_STATE_SIZE : 0;
}

void bike_state_pack(const Bike *b, uint8_t out[BIKE_STATE_SIZE])
{
    double extent, low;
    field_square(&extent, &low);
    const BikeDef *d = &b->def;
    dBodyID frame = b->bodies[BODY_FRAME], rider = b->bodies[BODY_RIDER];
    ByteCursor c = byte_writer(out, BIKE_STATE_SIZE);

    const dReal *p = dBodyGetPosition(frame);
    put(&c, (float)p[0], 0, extent, 24);
    put(&c, (float)p[1], low, low + extent, 24);
    put(&c, (float)p[2], 0, extent, 24);
    put_quaternion(&c, dBodyGetQuaternion(frame));
    put(&c, dJointGetHingeAngle(b->joints[JOINT_STEERING]), -STEERING_RANGE, STEERING_RANGE, 8);
    put(&c, dJointGetHingeAngle(b->joints[JOINT_SWINGARM]), -d->swingarm_travel, 0, 8);
    put(&c, dJointGetSliderPosition(b->joints[JOINT_FORK_SLIDER]), -d->fork_travel, 0, 8);
    const dReal *r = dBodyGetPosition(rider);
    for (int k = 0; k < 3; k++)
        put(&c, r[k] - p[k], -RIDER_RANGE, RIDER_RANGE, 16);
    put_quaternion(&c, dBodyGetQuaternion(rider));
    put(&c, dJointGetHingeAngle(b->joints[JOINT_FRONT_AXLE]), -M_PI, M_PI, 8);
    put(&c, dJointGetHingeAngle(b->joints[JOINT_REAR_AXLE]), -M_PI, M_PI, 8);
    byte_put(&c, status_byte(b), 1);
    put(&c, b->engine_speed * RPM_PER_RAD_S, 0, RPM_RANGE, 16);
}

void bike_state_unpack(Bike *b, const uint8_t *record, int version, int ticks)
{
    int v4 = version == 4;
    ByteCursor c = byte_reader(record, v4 ? BIKE_STATE_SIZE_V4 : BIKE_STATE_SIZE);
    const BikeDef *d = &b->def;
    dBodyID *body = b->bodies;
    dBodyID frame = body[BODY_FRAME];

    float old_q[BIKE_BODIES][4];
    if (current_tick > 0)
        for (int i = 0; i < BIKE_BODIES; i++)
            quaternion_of(body[i], old_q[i]);

    double extent, low;
    field_square(&extent, &low);
    double x = get(&c, 0, extent, 24);
    double y = get(&c, low, low + extent, 24);
    double z = get(&c, 0, extent, 24);
    dBodySetPosition(frame, x, y, z);
    dQuaternion q;
    get_quaternion(&c, q);
    dBodySetQuaternion(frame, q);

    double steer = get(&c, -STEERING_RANGE, STEERING_RANGE, 8);
    dBodyID upper = body[BODY_FORK_UPPER];
    place_at(upper, frame, d->fork_upper_position, d->frame_position);
    turn_as(upper, frame, d->fork_upper_position[0] - d->fork_lower_position[0],
            d->fork_upper_position[1] - d->fork_lower_position[1],
            d->fork_upper_position[2] - d->fork_lower_position[2], steer);

    double swing = get(&c, -d->swingarm_travel, 0, 8);
    dBodyID swingarm = body[BODY_SWINGARM];
    dMatrix3 r;
    dRFromAxisAndAngle(r, 1, 0, 0, swing);
    dVector3 arm = {d->swingarm_position[0] - d->swingarm_pivot[0],
                    d->swingarm_position[1] - d->swingarm_pivot[1],
                    d->swingarm_position[2] - d->swingarm_pivot[2], 0};
    dVector3 turned;
    dMultiply0_331(turned, r, arm);
    place_at(swingarm, frame, d->swingarm_pivot[0] - d->frame_position[0] + turned[0],
             d->swingarm_pivot[1] - d->frame_position[1] + turned[1],
             d->swingarm_pivot[2] - d->frame_position[2] + turned[2]);
    turn_as(swingarm, frame, 1, 0, 0, swing);

    double slide = get(&c, -d->fork_travel, 0, 8);
    dBodyID lower = body[BODY_FORK_LOWER];
    D3 leg = {d->fork_lower_position[0] - d->fork_upper_position[0],
              d->fork_lower_position[1] - d->fork_upper_position[1],
              d->fork_lower_position[2] - d->fork_upper_position[2]};
    double leg_length = sqrt(d3_dot(leg, leg));
    D3 along = leg_length > 0 ? d3_scale(leg, slide / leg_length) : D3{0, 0, 0};
    place_at(lower, upper, leg.x + along.x, leg.y + along.y, leg.z + along.z);
    dBodySetRotation(lower, dBodyGetRotation(upper));

    dBodyID rider = body[BODY_RIDER];
    if (v4) {
        double t = (double)byte_get(&c, 1) / 255;
        D3 axis = {d->v4_rider_axis[0], d->v4_rider_axis[1], d->v4_rider_axis[2]};
        double n = sqrt(d3_dot(axis, axis));
        D3 shift = n > 0 ? d3_scale(axis, (d->v4_rider_min + t * (d->v4_rider_max -
                                                                  d->v4_rider_min)) / n)
                         : D3{0, 0, 0};
        place_at(rider, frame, d->rider_position[0] - d->frame_position[0] + shift.x,
                 d->rider_position[1] - d->frame_position[1] + shift.y,
                 d->rider_position[2] - d->frame_position[2] + shift.z);
        dBodySetRotation(rider, dBodyGetRotation(frame));
    } else {
        double offset[3];
        for (double &o : offset)
            o = get(&c, -RIDER_RANGE, RIDER_RANGE, 16);
        dBodySetPosition(rider, x + offset[0], y + offset[1], z + offset[2]);
        get_quaternion(&c, q);
        dBodySetQuaternion(rider, q);
    }

    double front = get(&c, -M_PI, M_PI, 8);
    place_at(body[BODY_FRONT_WHEEL], lower, d->front_wheel.position, d->fork_lower_position);
    turn_as(body[BODY_FRONT_WHEEL], lower, -1, 0, 0, front);
    double rear = get(&c, -M_PI, M_PI, 8);
    place_at(body[BODY_REAR_WHEEL], swingarm, d->rear_wheel.position, d->swingarm_position);
    turn_as(body[BODY_REAR_WHEEL], swingarm, -1, 0, 0, rear);

    int dab_out = apply_status(b, (int)byte_get(&c, 1));
    bike_update_foot_points(b);
    if (dab_out)
        b->dab_level = fminf(b->dab_level + (float)(DAB_RISE * PHYSICS_TICK), 1);
    b->engine_speed = (float)(get(&c, 0, RPM_RANGE, 16) * 2 * M_PI / 60);

    if (ticks > 0 && current_tick > 0) {
        double seconds = ticks * PHYSICS_TICK;
        for (int i = 0; i < BIKE_BODIES; i++) {
            const dReal *p = dBodyGetPosition(body[i]);
            const float *was = b->unpacked_positions[i];
            dBodySetLinearVel(body[i], (p[0] - was[0]) / seconds, (p[1] - was[1]) / seconds,
                              (p[2] - was[2]) / seconds);
            float now_q[4], w[3];
            quaternion_of(body[i], now_q);
            bike_angular_displacement(w, old_q[i], now_q);
            dBodySetAngularVel(body[i], w[0] / ticks, w[1] / ticks, w[2] / ticks);
        }
    }
    for (int i = 0; i < BIKE_BODIES; i++)
        vec3_store(b->unpacked_positions[i], body_position(body[i]));
}

void bike_extrapolate(Bike *b, int ticks)
{
    dBodyID frame = b->bodies[BODY_FRAME];
    double seconds = ticks * PHYSICS_TICK;
    const dReal *v = dBodyGetLinearVel(frame);
    double move[3] = {v[0] * seconds, v[1] * seconds, v[2] * seconds};

    dVector3 down;
    dBodyVectorToWorld(frame, 0, -b->rear_contact.ring_radius, 0, down);
    const float *wheel = b->unpacked_positions[BODY_REAR_WHEEL];
    double low[3];
    for (int k = 0; k < 3; k++)
        low[k] = wheel[k] + move[k] + down[k];
    double ground = bike_terrain_height(terrain, (float)low[0], (float)low[2]);
    if (ground > low[1])
        move[1] += ground - low[1];

    for (int i = 0; i < BIKE_BODIES; i++) {
        const float *p = b->unpacked_positions[i];
        dBodySetPosition(b->bodies[i], p[0] + move[0], p[1] + move[1], p[2] + move[2]);
    }
}

void bike_save_velocities(Bike *b)
{
    for (int i = 0; i < BIKE_BODIES; i++) {
        vec3_store(b->saved_linear_velocity[i], vec3(dBodyGetLinearVel(b->bodies[i])));
        vec3_store(b->saved_angular_velocity[i], vec3(dBodyGetAngularVel(b->bodies[i])));
    }
}

void bike_restore_velocities(Bike *b)
{
    for (int i = 0; i < BIKE_BODIES; i++) {
        const float *v = b->saved_linear_velocity[i], *w = b->saved_angular_velocity[i];
        dBodySetLinearVel(b->bodies[i], v[0], v[1], v[2]);
        dBodySetAngularVel(b->bodies[i], w[0], w[1], w[2]);
    }
}

void bike_quat_to_matrix(float out[9], float w, float x, float y, float z)
{
    double m[9];
    quat_matrix(m, w, x, y, z);
    for (int i = 0; i < 9; i++)
        out[i] = (float)m[i];
}

// Every column of the old matrix turns about the rotation's axis, so the differences between
// old and new columns lie across it and their cross products run along it.
void bike_angular_displacement(float out[3], const float old_q[4], const float new_q[4])
{
    double a[9], b[9];
    quat_matrix(a, old_q[0], old_q[1], old_q[2], old_q[3]);
    quat_matrix(b, new_q[0], new_q[1], new_q[2], new_q[3]);
    D3 was[3], now[3], diff[3];
    for (int i = 0; i < 3; i++) {
        was[i] = {a[i], a[3 + i], a[6 + i]};
        now[i] = {b[i], b[3 + i], b[6 + i]};
        diff[i] = d3_sub(now[i], was[i]);
    }
    const D3 candidates[3] = {d3_cross(diff[0], diff[1]), d3_cross(diff[1], diff[2]),
                              d3_cross(diff[2], diff[0])};
    D3 axis = candidates[0];
    for (int i = 1; i < 3; i++)
        if (d3_dot(candidates[i], candidates[i]) > d3_dot(axis, axis))
            axis = candidates[i];
    out[0] = out[1] = out[2] = 0;
    double length = sqrt(d3_dot(axis, axis));
    if (!(length > 0) || !isfinite(length))
        return;
    axis = d3_scale(axis, 1 / length);

    // The column furthest from the axis measures the angle best.
    int best = 0;
    double best_across = -1;
    for (int i = 0; i < 3; i++) {
        D3 across = d3_across(was[i], axis);
        double a2 = d3_dot(across, across);
        if (a2 > best_across) {
            best_across = a2;
            best = i;
        }
    }
    D3 from = d3_across(was[best], axis), to = d3_across(now[best], axis);
    D3 turn = d3_cross(from, to);
    double angle = atan2(sqrt(d3_dot(turn, turn)), d3_dot(from, to));
    if (d3_dot(turn, axis) < 0)
        axis = d3_scale(axis, -1);
    double rate = angle / PHYSICS_TICK;
    out[0] = (float)(axis.x * rate);
    out[1] = (float)(axis.y * rate);
    out[2] = (float)(axis.z * rate);
}
