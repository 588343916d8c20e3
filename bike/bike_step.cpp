// The bike step: crash and recovery, the stand-still aids, the rider's springs, fork and shock.
//
// The crash timer is the rider's state. At 0 the rider body hangs on its hinge-2 on the frame.
// A crash detaches it and sets BIKE_CRASH_TICKS; the timer holds there while the rider body
// still tumbles at 2 ft/s or more, with tethers keeping it at arm's reach of the bars, and once
// it lies nearly still counts down by one a tick. From 511 down, tethers between frame and rider
// shorten from 5 ft to nothing at 128 and draw the rider back into its seat; at 0 the rider is
// put on the seat and attached again.
//
// Springs and tethers are contact joints between two bodies, soft by the contact rule, so that
// each acts as a spring and damper for one world step. The seat springs hold only a riding
// rider: on a crashed one they would keep it at the seat, and it could never fall off.
//
// The fork and the shock are motors with a force limit: a motor driving at a speed it never
// reaches pushes with exactly its limit, which makes the limit the suspension's force.
//
// Stand-still aids change dab and the brakes for this tick only; the controls the player set
// are put back at the end, so the setters' values are what the next tick starts from.
#include "bike/bike_step.h"

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/bike_engine.h"
#include "bike/bike_feet.h"
#include "bike/bike_steering.h"
#include "bike/bike_terrain_contacts.h"
#include "bike/shape_contacts.h"
#include "bike/vec3.h"
#include "services/util/math_util.h"
#include "services/util/sim_clock.h"
#include "services/util/sim_constants.h"

#include <math.h>
#include <string.h>

const float CRASH_SLIP2 = 961;     // (31 ft/s)^2 of rider against frame
const float CRASH_JOLT2 = 1893376; // (1376 ft/s^2)^2 of specific force
const float TUMBLING2 = 4;         // (2 ft/s)^2: the rider is still moving
const float TETHER_KP = 5000, TETHER_KD = 500;
const float FAR_FROM_SEAT = 2500; // spring and damping once the rider leaves the seat's range
const float RECOVERY_TICKS = BIKE_CRASH_TICKS - 1;
const float SWING_TICKS = 319; // and below: a fallen foot swings back over the bike
const float FORK_AIR = 82.46169f;
const float MOTOR_SPEED = 1000; // never reached: the suspension motors push with their limit

static Vec3 seat(const Bike *b)
{
    return sub(vec3(b->def.rider_position), vec3(b->def.frame_position));
}

// A frictionless spring-damper joint pushing body1 along normal and body2 against it.
static void add_spring(dBodyID body1, dBodyID body2, Vec3 position, Vec3 normal, float depth,
                       float kp, float kd)
{
    dContact contact;
    memset(&contact, 0, sizeof contact);
    contact_soft(&contact, kp, kd);
    vec3_store(contact.geom.pos, position);
    vec3_store(contact.geom.normal, normal);
    contact.geom.depth = depth;
    contact_add(&contact, body1, body2);
}

static void clear_forces(Bike *b)
{
    for (dBodyID body : b->bodies) {
        dBodySetForce(body, 0, 0, 0);
        dBodySetTorque(body, 0, 0, 0);
    }
}

static void decay_crash_immunity(Bike *b)
{
    float &c = b->crash_immunity;
    c = c > 1 ? c - 1 : c < -1 ? c + 1 : 0;
}

static void reattach_rider(Bike *b)
{
    dBodyID frame = b->bodies[BODY_FRAME], rider = b->bodies[BODY_RIDER];
    Vec3 s = body_point(frame, seat(b));
    dBodySetPosition(rider, s.x, s.y, s.z);
    dBodySetRotation(rider, dBodyGetRotation(frame));
    dJointAttach(b->joints[JOINT_RIDER], rider, frame);
}

// The rider against its own bike while it tumbles.
static void rider_against_bike(Bike *b)
{
    float rider_position[3], rider_rotation[9], position[3], rotation[9];
    body_pose(b->bodies[BODY_RIDER], rider_position, rider_rotation);
    const struct {
        Shape *shape;
        int body;
    } parts[] = {{b->frame_shape, BODY_FRAME}, {b->fork_upper_shape, BODY_FORK_UPPER}};
    for (const auto &part : parts) {
        if (!part.shape)
            continue;
        body_pose(b->bodies[part.body], position, rotation);
        contact_shape_shape(part.shape, b->bodies[part.body], position, rotation, b->rider_shape,
                            b->bodies[BODY_RIDER], rider_position, rider_rotation, 0);
    }
}

static void crash_timer_step(Bike *b)
{
    const BikeDef *d = &b->def;
    dBodyID rider = b->bodies[BODY_RIDER], bars = b->bodies[BODY_FORK_UPPER];
    if (length2(body_velocity(rider)) >= TUMBLING2) {
        float reach = 0.875f * (d->upper_arm + d->forearm);
        for (int side = 0; side < 2; side++)
            bike_tether(rider, d->shoulders[side], bars, d->grips[side], reach);
        if (b->crash_timer == BIKE_CRASH_TICKS) {
            const float hip[3] = {0, d->hips[1][1], d->hips[1][2]};
            const float ahead[3] = {0, d->grips[1][1], d->grips[1][2] + 10};
            bike_tether(rider, hip, bars, ahead, 8);
        }
        if (b->rider_shape)
            rider_against_bike(b);
    } else {
        b->crash_timer--;
    }
    if (b->crash_timer <= RECOVERY_TICKS)
        bike_recover(b);
    if (b->crash_timer == 0)
        reattach_rider(b);
}

static void stand_still_aids(Bike *b)
{
    dBodyID frame = b->bodies[BODY_FRAME];
    float v = sqrtf(length2(body_velocity(frame)));
    bool crashed = b->crash_timer > 0;
    if (b->back_up > 0 && v < BIKE_STOPPED_SPEED) {
        // Walking the bike backwards: a pulsing push along the frame's z axis and a turn on the
        // spot by the steering.
        b->dab = crashed ? 0 : 1;
        float w = 2 * (1 + sinf((float)(current_tick & 127) * (float)(2 * M_PI) / 127));
        float target[3];
        vec3_store(target, scale(body_direction(frame, {0, 0, 1}), w));
        bike_match_velocity(frame, 2000, target);
        bike_world_motor(frame, {0, 1, 0}, -b->steer * (float)(M_PI / 4), 2000);
        return;
    }
    if (!(b->flags & BIKE_AUTO_DAB))
        return;
    float m = b->max_dab_speed;
    bool no_drive = b->throttle == 0 || b->clutch == 0;
    bool slow = v < BIKE_STOPPED_SPEED;
    if (!(v <= m && (no_drive || slow || fabsf(bike_body_lean(frame)) > (float)(M_PI / 16))))
        return;
    b->dab = crashed ? 0 : clampf(fmaxf(1 - v / m, b->dab), 0, 1);
    if (slow && no_drive && b->front_contact.depth > 0 && b->rear_contact.depth > 0) {
        b->front_brake = b->rear_brake = 1;
        const float still[3] = {0, 0, 0};
        bike_match_velocity(frame, 1000, still);
    }
}

// Two springs hold a riding rider at its seat: fore and aft, where leaning and a low dab seat move
// it, and up and down, where the dab lowers it.
static void rider_springs(Bike *b)
{
    dBodyID frame = b->bodies[BODY_FRAME], rider = b->bodies[BODY_RIDER];
    Vec3 up = body_direction(frame, {0, 1, 0}), back = body_direction(frame, {0, 0, 1});
    Vec3 at = body_position(rider);
    Vec3 d = sub(body_point(frame, seat(b)), at);
    float f = dot(d, back), u = dot(d, up);

    float g = clampf((0.5f + 0.5f * b->dab) * u - b->lean, -0.75f, 0.75f);
    float e = f - g;
    float kp = FAR_FROM_SEAT, kd = FAR_FROM_SEAT;
    if (f >= -0.75f && f <= 0.75f) {
        kp = 600 * b->rider_forward_spring + 100 * fabsf(e);
        kd = 0;
    }
    if (kp > 0)
        add_spring(rider, frame, at, e >= 0 ? back : scale(back, -1), fabsf(e), kp, kd);

    float h = u + 0.125f - 0.5f * b->dab;
    kp = kd = FAR_FROM_SEAT;
    if (u >= -0.75f && u <= 0.5f) {
        kp = 400 * b->rider_vertical_spring;
        kd = 100 * b->rider_vertical_damping;
    }
    if (kp + kd > 0)
        add_spring(rider, frame, at, h >= 0 ? up : scale(up, -1), fabsf(h), kp, kd);
}

// Spring with preload, damping by direction and the fork's air spring, faded in over the first
// 1/32 of the travel so a fully extended fork pushes nothing.
static void fork_force(Bike *b)
{
    dJointID slider = b->joints[JOINT_FORK_SLIDER];
    float p = (float)dJointGetSliderPosition(slider);
    float r = (float)dJointGetSliderPositionRate(slider);
    float travel = b->def.fork_travel, oil = b->fork_oil_level;
    float c = clampf(-p, 0, travel);
    float k = r >= 0 ? b->fork_rebound_damping : b->fork_compression_damping;
    float force = (b->fork_preload - p) * b->fork_spring_rate - r * k +
                  FORK_AIR * ((travel + oil) / (travel + oil - c) - 1);
    force *= clampf(-32 * p / travel, 0, 1);
    dJointSetSliderParam(slider, dParamVel, force >= 0 ? MOTOR_SPEED : -MOTOR_SPEED);
    dJointSetSliderParam(slider, dParamFMax, fabsf(force));
}

// The shock through its linkage, as a torque about the swingarm pivot.
static void shock_torque(Bike *b)
{
    dJointID pivot = b->joints[JOINT_SWINGARM];
    float a = (float)dJointGetHingeAngle(pivot), r = (float)dJointGetHingeAngleRate(pivot);
    float travel = b->def.swingarm_travel;
    float r0 = b->def.shock_linkage[0], r1 = b->def.shock_linkage[1];
    float q = -a / travel;
    float ratio = r0 + (r1 - r0) * q / travel;
    float s = r0 * q + 0.5f * (r1 - r0) * q * q / travel;
    float k = r >= 0 ? b->shock_rebound_damping : b->shock_compression_damping;
    float torque = ratio * b->shock_spring_rate * (s + b->shock_preload) + ratio * ratio * (-r * k);
    torque *= clampf(-32 * a / travel, 0, 1);
    dJointSetHingeParam(pivot, dParamVel, torque >= 0 ? MOTOR_SPEED : -MOTOR_SPEED);
    dJointSetHingeParam(pivot, dParamFMax, fabsf(torque));
}

void bike_world_motor(dBodyID body, Vec3 axis, float velocity, float max_torque)
{
    dJointID motor = dJointCreateAMotor(physics_world, contact_group);
    dJointAttach(motor, body, nullptr);
    dJointSetAMotorMode(motor, dAMotorUser);
    dJointSetAMotorNumAxes(motor, 1);
    dJointSetAMotorAxis(motor, 0, 0, axis.x, axis.y, axis.z);
    dJointSetAMotorParam(motor, dParamVel, velocity);
    dJointSetAMotorParam(motor, dParamFMax, max_torque);
}

void bike_tether(dBodyID body_a, const float point_a[3], dBodyID body_b, const float point_b[3],
                 float length)
{
    Vec3 a = body_point(body_a, vec3(point_a)), b = body_point(body_b, vec3(point_b));
    Vec3 gap = sub(b, a);
    float distance = sqrtf(length2(gap));
    // The normal stays unnormalised: a long tether pulls the harder for it.
    if (distance > length)
        add_spring(body_a, body_b, a, gap, distance - length, TETHER_KP, TETHER_KD);
}

void bike_crash(Bike *b)
{
    dBodyID rider = b->bodies[BODY_RIDER];
    dJointAttach(b->joints[JOINT_RIDER], nullptr, nullptr);
    bike_foot_points(b, b->left_foot_pos, nullptr, b->right_foot_pos, nullptr);
    vec3_store(b->left_foot_vel, body_point_velocity(rider, vec3(b->left_foot_pos)));
    vec3_store(b->right_foot_vel, body_point_velocity(rider, vec3(b->right_foot_pos)));
    b->crash_timer = BIKE_CRASH_TICKS;
}

void bike_crash_test(Bike *b)
{
    if (b->crash_timer != 0)
        return;
    dBodyID frame = b->bodies[BODY_FRAME], rider = b->bodies[BODY_RIDER];
    Vec3 v = body_velocity(rider);
    Vec3 slip = sub(v, body_point_velocity(frame, body_position(rider)));
    if (length2(slip) > CRASH_SLIP2 && b->crash_immunity >= 0)
        bike_crash(b);
    // The ring slot still holds the velocity of four ticks ago.
    Vec3 before = vec3(b->rider_velocity_ring[current_tick & 3]);
    Vec3 jolt = add(scale(sub(v, before), (float)(0.25 / PHYSICS_TICK)), {0, (float)GRAVITY, 0});
    if (length2(jolt) > CRASH_JOLT2 && b->crash_timer < 1 && b->crash_immunity >= 0)
        bike_crash(b);
}

void bike_recover(Bike *b)
{
    static const float offsets[3][3] = {{0, 0, 0}, {-5, 10, 0}, {5, 10, 0}};
    dBodyID frame = b->bodies[BODY_FRAME], rider = b->bodies[BODY_RIDER];
    float length = 5 * clampf(((float)b->crash_timer - 128) / 384, 0, 1);
    for (const float *offset : offsets) {
        float on_frame[3];
        vec3_store(on_frame, add(seat(b), vec3(offset)));
        bike_tether(frame, on_frame, rider, offset, length);
    }
    if (b->crash_timer > SWING_TICKS)
        return;
    // The foot on the high side swings back over the bike at up to 4 ft/s.
    bool right = bike_body_lean(frame) >= 0;
    float *pos = right ? b->right_foot_pos : b->left_foot_pos;
    float *vel = right ? b->right_foot_vel : b->left_foot_vel;
    Vec3 target = body_point(frame, add(vec3(b->def.pegs[right ? 1 : 0]), {0, 3, 1}));
    Vec3 d = sub(target, vec3(pos));
    if (length2(d) > 0) {
        Vec3 e = scale(d, 32);
        if (length2(e) > 1)
            e = scale(e, 1 / sqrtf(length2(e)));
        vec3_store(vel, scale(e, 4));
    }
}

void bike_step(Bike *b, int simulated_here)
{
    if (!simulated_here) {
        clear_forces(b);
        return;
    }
    decay_crash_immunity(b);
    bike_crash_test(b);
    if (b->crash_timer > 0)
        crash_timer_step(b);

    float dab = b->dab, front_brake = b->front_brake, rear_brake = b->rear_brake;
    stand_still_aids(b);
    if (b->crash_timer <= 0)
        rider_springs(b);
    dJointID rider_joint = b->joints[JOINT_RIDER];
    dJointSetHinge2Param(rider_joint, dParamSuspensionERP, 0);
    dJointSetHinge2Param(rider_joint, dParamSuspensionCFM, 1 / (30 * b->rider_forward_damping + 5));
    fork_force(b);
    shock_torque(b);

    if (b->flags & BIKE_ARCADE)
        bike_arcade_steering(b);
    else if (b->crash_timer <= 0)
        bike_rider_steering(b);
    bike_engine_step(b);
    bike_front_wheel_damping(b);
    bike_joint_reactions(b);
    bike_rider_assists(b);

    b->dab = dab;
    b->front_brake = front_brake;
    b->rear_brake = rear_brake;
    bike_update_foot_points(b);
    vec3_store(b->rider_velocity_ring[current_tick & 3], body_velocity(b->bodies[BODY_RIDER]));
}
