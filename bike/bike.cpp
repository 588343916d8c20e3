// The bike instance: creation from a definition, reset, moves, destruction, and the foot points.
//
// Seven bodies: frame, both wheels, upper fork (it steers), lower fork (it slides), swingarm and
// rider. Six joints hold them: the two axles, the steering head, the fork slider, the swingarm
// pivot and the rider's hinge-2, which the crash code detaches. In the rest pose every body
// stands at its definition position with no rotation and the suspension is fully extended, so
// slider position and swingarm angle are 0 and compression reads negative.
//
// ODE asserts that a body's mass is centred on the body, so every summed mass is moved onto its
// centre before it is set (the wheel's sixteen ring spheres miss it by rounding). It also keeps
// the addresses of the feedback records, which is why a Bike never moves once allocated.
#include "bike/bike.h"

#include "bike/bike_controls.h"
#include "bike/bike_skins.h"
#include "bike/bike_terrain_contacts.h"
#include "services/gfx/image.h"
#include "services/util/math_util.h"
#include "services/util/memory.h"
#include "world/shape.h"
#include "world/terrain.h"

#include <GL/gl.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

// Bikes are built, put back to their start state, moved, destroyed and queried for the rider's
// feet here. bike_create copies the definition into the Bike first, because the rest positions,
// masses, joints and defaults are all read from that copy. It then makes the bodies, gives them
// mass, joins them while they stand at rest, fills in the tuning defaults and ends in bike_reset,
// which needs the finished joints. Later resets clear motion, controls and race state but leave
// the tuning, slot and number alone. bike_destroy releases what creation allocated, joints before
// bodies.
dWorldID physics_world;
dJointGroupID contact_group;

enum { NUMBER_PLATE_SIZE = 128 }; // an RGBA square with its MIP chain

// Creation and reset both place bodies through this table, so the two cannot disagree about the
// rest pose. The pointer leads into the bike's own def, which must be filled before the first
// call. BODY_RIDER takes the default branch.
static const float *rest_position(const Bike *b, int body)
{
    const BikeDef *d = &b->def;
    switch (body) {
    case BODY_FRAME: return d->frame_position;
    case BODY_FRONT_WHEEL: return d->front_wheel.position;
    case BODY_REAR_WHEEL: return d->rear_wheel.position;
    case BODY_FORK_UPPER: return d->fork_upper_position;
    case BODY_FORK_LOWER: return d->fork_lower_position;
    case BODY_SWINGARM: return d->swingarm_position;
    default: return d->rider_position;
    }
}

// Translating by -c changes the inertia tensor as well as the centre, so the tensor ends up taken
// about the body's own origin. The caller's mass is altered in place.
static void set_centred_mass(dBodyID body, dMass *mass)
{
    dMassTranslate(mass, -mass->c[0], -mass->c[1], -mass->c[2]);
    dBodySetMass(body, mass);
}

// The ring lies in the y-z plane because the axle runs along x. Sixteen steps of 22.5 degrees
// close the circle; i = 4, for example, puts a ball at y = 0, z = ring_radius. The total comes to
// hub_mass + ring_mass.
void bike_wheel_mass(dMass *mass, const WheelDef *w)
{
    // Setting the hub first matters: this call overwrites the whole mass, while the balls are
    // added to what is there.
    dMassSetSphereTotal(mass, w->hub_mass, w->hub_radius);
    for (int i = 0; i < 16; i++) {
        double a = i * (M_PI / 8);
        dMass ball;
        dMassSetSphereTotal(&ball, w->ring_mass / 16, w->tube_radius);
        dMassTranslate(&ball, 0, w->ring_radius * cos(a), w->ring_radius * sin(a));
        dMassAdd(mass, &ball);
    }
}

// Builds two upright cylinders, half the mass each, at x = -fork_width / 2 and +fork_width / 2,
// then tilts the pair to the fork's rake. Being symmetric about the origin, the pair keeps its
// centre there through the rotation.
static void fork_mass(dMass *mass, const BikeDef *d)
{
    dMassSetZero(mass);
    for (int side = -1; side <= 1; side += 2) {
        dMass leg;
        dMassSetCylinderTotal(&leg, d->fork_mass / 2, 2, d->fork_width / 8,
                              2.0 / 3.0 * d->fork_length);
        dMassTranslate(&leg, side * d->fork_width / 2, 0, 0);
        dMassAdd(mass, &leg);
    }
    double dy = d->fork_lower_position[1] - d->fork_upper_position[1];
    double dz = d->fork_lower_position[2] - d->fork_upper_position[2];
    dMatrix3 r;
    // Turning about x by atan(dz / dy) brings the y axis onto the line between the two fork
    // bodies. With dy = -2 and dz = -1 the angle is 26.6 degrees and the y axis becomes (0, 0.89,
    // 0.45), parallel to that line.
    dRFromAxisAndAngle(r, 1, 0, 0, atan(dz / dy));
    dMassRotate(mass, r);
}

// The arms are boxes laid along z, as long as the distance from pivot to rear axle, one on each
// side of the frame's centre line. They are built level and then tilted to the line from pivot to
// axle.
static void swingarm_mass(dMass *mass, const BikeDef *d)
{
    const float *pivot = d->swingarm_pivot, *wheel = d->rear_wheel.position;
    double dx = wheel[0] - pivot[0], dy = wheel[1] - pivot[1], dz = wheel[2] - pivot[2];
    double length = sqrt(dx * dx + dy * dy + dz * dz);
    double side = d->frame_size[0] / 4;
    dMassSetZero(mass);
    for (int s = -1; s <= 1; s += 2) {
        dMass box;
        dMassSetBoxTotal(&box, d->swingarm_mass, side, side, length);
        dMassTranslate(&box, s * d->frame_size[0] / 2, 0, 0);
        dMassAdd(mass, &box);
    }
    dMatrix3 r;
    // The minus sign is needed because a positive turn about x tips the z axis downwards. For dy =
    // -0.5 and dz = 2, atan gives -14 degrees, so the turn is +14 and z becomes (0, -0.24, 0.97),
    // which slopes down to the axle.
    dRFromAxisAndAngle(r, 1, 0, 0, -atan(dy / dz));
    dMassRotate(mass, r);
}

// The frame carries the share of the rider's mass that the rider body does not.
static void share_rider_mass(Bike *b, double rider_share)
{
    const BikeDef *d = &b->def;
    dMass m;
    // What the rider body loses the frame gains, so the sum is the same for each share and
    // total_mass stays right when the share changes later. With a share of 1/3 and a rider mass of
    // 6, the frame gets 4 extra and the rider body 2.
    dMassSetBoxTotal(&m, d->frame_mass + (1 - rider_share) * d->rider_mass, d->frame_size[0],
                     d->frame_size[1], d->frame_size[2]);
    set_centred_mass(b->bodies[BODY_FRAME], &m);
    // A sphere of radius 1 resists turning equally about each axis, so the rider's inertia scales
    // with the share alone.
    dMassSetSphereTotal(&m, rider_share * d->rider_mass, 1);
    set_centred_mass(b->bodies[BODY_RIDER], &m);
}

// Replaces the mass of the frame and rider bodies at once. The share must be above 0, since ODE
// needs a positive mass on a body, and x is passed on as given.
void bike_set_rider_mass_distribution(Bike *b, float x)
{
    share_rider_mass(b, x);
}

// The bodies must exist already. One dMass serves for all of them because each builder starts by
// overwriting it, so nothing carries over from the body before.
static void set_masses(Bike *b)
{
    const BikeDef *d = &b->def;
    share_rider_mass(b, 1.0 / 3.0);
    dMass m;
    fork_mass(&m, d);
    set_centred_mass(b->bodies[BODY_FORK_UPPER], &m);
    fork_mass(&m, d);
    set_centred_mass(b->bodies[BODY_FORK_LOWER], &m);
    swingarm_mass(&m, d);
    set_centred_mass(b->bodies[BODY_SWINGARM], &m);
    bike_wheel_mass(&m, &d->front_wheel);
    set_centred_mass(b->bodies[BODY_FRONT_WHEEL], &m);
    bike_wheel_mass(&m, &d->rear_wheel);
    set_centred_mass(b->bodies[BODY_REAR_WHEEL], &m);
}

// The force and torque accumulators are cleared along with the velocities. Otherwise a push added
// earlier in the tick would still act on the next world step and kick the bike out of its rest
// pose.
static void place_at_rest(dBodyID body, const float p[3])
{
    dMatrix3 identity;
    dRSetIdentity(identity);
    dBodySetPosition(body, p[0], p[1], p[2]);
    dBodySetRotation(body, identity);
    dBodySetLinearVel(body, 0, 0, 0);
    dBodySetAngularVel(body, 0, 0, 0);
    dBodySetForce(body, 0, 0, 0);
    dBodySetTorque(body, 0, 0, 0);
}

// Joint group 0 means the joint belongs to no group, so emptying contact_group leaves it alone and
// bike_destroy has to destroy it.
static dJointID hinge(dBodyID b1, dBodyID b2, const float anchor[3], double ax, double ay,
                      double az)
{
    dJointID j = dJointCreateHinge(physics_world, 0);
    // Attaching comes before the anchor and axis, because ODE stores both relative to the attached
    // bodies and takes their present relative rotation as angle 0.
    dJointAttach(j, b1, b2);
    dJointSetHingeAnchor(j, anchor[0], anchor[1], anchor[2]);
    dJointSetHingeAxis(j, ax, ay, az);
    return j;
}

// Call this with all bodies in the rest pose. The zero of each angle and of the slider is read
// from where the bodies stand now, and the stops below are measured from that zero.
static void make_joints(Bike *b)
{
    const BikeDef *d = &b->def;
    dBodyID *body = b->bodies;
    // This axis runs from the lower fork body up to the upper one. Steering and slider share it,
    // so the wheel slides along the line it is steered about.
    double steer[3];
    for (int i = 0; i < 3; i++)
        steer[i] = d->fork_upper_position[i] - d->fork_lower_position[i];

    dJointID *j = b->joints;
    j[JOINT_FRONT_AXLE] = hinge(body[BODY_FORK_LOWER], body[BODY_FRONT_WHEEL],
                                d->front_wheel.position, 1, 0, 0);
    j[JOINT_REAR_AXLE] = hinge(body[BODY_SWINGARM], body[BODY_REAR_WHEEL], d->rear_wheel.position,
                               1, 0, 0);

    j[JOINT_STEERING] = hinge(body[BODY_FORK_UPPER], body[BODY_FRAME], d->fork_upper_position,
                              steer[0], steer[1], steer[2]);
    // Lets the bars turn 45 degrees to either side of straight ahead.
    dJointSetHingeParam(j[JOINT_STEERING], dParamLoStop, -M_PI / 4);
    dJointSetHingeParam(j[JOINT_STEERING], dParamHiStop, M_PI / 4);

    j[JOINT_FORK_SLIDER] = dJointCreateSlider(physics_world, 0);
    dJointAttach(j[JOINT_FORK_SLIDER], body[BODY_FORK_UPPER], body[BODY_FORK_LOWER]);
    dJointSetSliderAxis(j[JOINT_FORK_SLIDER], steer[0], steer[1], steer[2]);
    dJointSetSliderParam(j[JOINT_FORK_SLIDER], dParamBounce, 0);
    // The upper fork is the first body and the axis points up, so closing the fork moves it
    // against the axis. A travel of 1 ft allows positions from -1, fully compressed, to 0, fully
    // extended.
    dJointSetSliderParam(j[JOINT_FORK_SLIDER], dParamLoStop, -d->fork_travel);
    dJointSetSliderParam(j[JOINT_FORK_SLIDER], dParamHiStop, 0);

    j[JOINT_SWINGARM] = hinge(body[BODY_SWINGARM], body[BODY_FRAME], d->swingarm_pivot, 1, 0, 0);
    dJointSetHingeParam(j[JOINT_SWINGARM], dParamBounce, 0);
    // The rear wheel trails the pivot towards +z, so raising it is a negative turn about +x. The
    // low stop is therefore full compression, and the high stop of 0 keeps the arm from dropping
    // below its rest angle.
    dJointSetHingeParam(j[JOINT_SWINGARM], dParamLoStop, -d->swingarm_travel);
    dJointSetHingeParam(j[JOINT_SWINGARM], dParamHiStop, 0);

    // The anchor far ahead makes the rider's pitch about it nearly a forward-and-up slide.
    static const dReal rider_axis1[3] = {0, 1, 1};
    static const dReal rider_axis2[3] = {1, 0, 0};
    j[JOINT_RIDER] = dJointCreateHinge2(physics_world, 0);
    dJointAttach(j[JOINT_RIDER], body[BODY_RIDER], body[BODY_FRAME]);
    // At a distance of about 50 ft, a 1 ft movement of the rider turns the body by only 1/50 rad,
    // roughly 1 degree.
    dJointSetHinge2Anchor(j[JOINT_RIDER], 0, d->rider_position[1], -50);
    dJointSetHinge2Axes(j[JOINT_RIDER], rider_axis1, rider_axis2);
    // Equal stops lock the turn about the first axis, which leaves the rider free to pitch about
    // the second.
    dJointSetHinge2Param(j[JOINT_RIDER], dParamLoStop, 0);
    dJointSetHinge2Param(j[JOINT_RIDER], dParamHiStop, 0);

    for (int i = 0; i < BIKE_JOINTS; i++)
        dJointSetFeedback(j[i], &b->joint_feedback[i]);
}

// Sets just the parts that stay fixed for the bike's life. Depth keeps the 0 from bike_create's
// memset, which reads as no contact until a contact is found.
static void wheel_contact_init(WheelContact *c, dBodyID body, const WheelDef *w)
{
    c->body = body;
    c->axle[0] = 1;
    c->axle[1] = c->axle[2] = 0;
    c->ring_radius = w->ring_radius;
    c->tube_radius = w->tube_radius;
}

// The caller owns the result and gives it back to bike_destroy.
Bike *bike_create(const char *definition, int32_t slot, const char *number,
                  const char *rider_body_skin, const char *rider_head_skin, const char *bike_skin,
                  const char *wheels_skin)
{
    const BikeDef *def = bikedef_lookup(definition);
    Bike *b = (Bike *)mem_alloc(sizeof *b);
    // The steps below rely on this zeroing: a missing number leaves an empty string, and unset
    // pointers and textures are null or 0.
    memset((void *)b, 0, sizeof *b);

    // These are copies belonging to this bike, so bike_destroy frees each of them.
    b->frame_shape = shape_instance(def->frame_shape);
    b->fork_upper_shape = shape_instance(def->fork_upper_shape);
    b->fork_lower_shape = shape_instance(def->fork_lower_shape);
    b->swingarm_shape = shape_instance(def->swingarm_shape);
    b->rider_shape = shape_instance(def->rider_shape);
    b->front_wheel_shape = shape_instance(def->front_wheel_shape);
    b->rear_wheel_shape = shape_instance(def->rear_wheel_shape);

    b->def = *def; // the skins read the definition's own names for their fallbacks
    bike_load_skins(b, rider_body_skin, rider_head_skin, bike_skin, wheels_skin);
    if (number) {
        // The field holds 8 bytes, so longer numbers are cut: "12345678" becomes "1234567".
        // strncpy writes no terminator when it cuts, hence the next line. The plate texture is
        // drawn from this copy, so it shows the cut number too.
        strncpy(b->number, number, sizeof b->number - 1);
        b->number[sizeof b->number - 1] = '\0';
    }
    b->number_plate_texture = tex_create_text(b->number, NUMBER_PLATE_SIZE, NUMBER_PLATE_SIZE);
    bike_load_skin_maps(b, rider_body_skin, rider_head_skin, bike_skin, wheels_skin);
    b->engine_inertia = def->engine_inertia;

    for (int i = 0; i < BIKE_BODIES; i++) {
        b->bodies[i] = dBodyCreate(physics_world);
        place_at_rest(b->bodies[i], rest_position(b, i));
    }
    // Wheels spin fast, and ODE's default small-angle update of the orientation drifts at high
    // spin. Finite rotation costs more time per step but keeps the orientation accurate.
    dBodySetFiniteRotationMode(b->bodies[BODY_FRONT_WHEEL], 1);
    dBodySetFiniteRotationMode(b->bodies[BODY_REAR_WHEEL], 1);
    set_masses(b);

    wheel_contact_init(&b->front_contact, b->bodies[BODY_FRONT_WHEEL], &def->front_wheel);
    wheel_contact_init(&b->rear_contact, b->bodies[BODY_REAR_WHEEL], &def->rear_wheel);
    make_joints(b);

    mem_grow_array_create(&b->gate_ticks, (int32_t)sizeof(int32_t));
    mem_grow_array_create(&b->line_recording[0], (int32_t)sizeof(LineSample));
    mem_grow_array_create(&b->line_recording[1], (int32_t)sizeof(LineSample));
    mem_grow_array_create(&b->path, (int32_t)sizeof(LineSample));

    bike_setup_defaults(b);
    // The total is read back from the bodies, not summed from the definition, so it matches what
    // the physics really moves.
    double total = 0;
    for (int i = 0; i < BIKE_BODIES; i++) {
        dMass m;
        dBodyGetMass(b->bodies[i], &m);
        total += m.mass;
    }
    b->total_mass = (float)total;
    // Comes after make_joints because it attaches the rider joint again. It also sets the start
    // values that are not zero, such as land_damping at 1. The slot is outside its reach.
    bike_reset(b);
    b->slot = slot;
    return b;
}

// Leaves a valid empty array behind. An array that never grew has null items, which free accepts.
static void free_array(GrowArray *a)
{
    free(a->items);
    a->items = nullptr;
    a->capacity = a->count = 0;
}

void bike_destroy(Bike *b)
{
    if (!b)
        return;
    // Destroying a body merely detaches its joints and does not free them, so the joints go first.
    // They also point at joint_feedback inside the Bike and must be gone before its memory is.
    for (int i = 0; i < BIKE_JOINTS; i++)
        dJointDestroy(b->joints[i]);
    for (int i = 0; i < BIKE_BODIES; i++)
        dBodyDestroy(b->bodies[i]);
    free_array(&b->gate_ticks);
    free_array(&b->line_recording[0]);
    free_array(&b->line_recording[1]);
    free_array(&b->path);
    // The plate is the bike's own texture, outside the cache; without a GL context it is 0.
    if (b->number_plate_texture) {
        glDeleteTextures(1, &b->number_plate_texture);
        // Counted as the upload counted it.
        texture_memory_used -=
            (int32_t)image_chain_bytes(NUMBER_PLATE_SIZE, NUMBER_PLATE_SIZE, 4);
    }
    free(b->frame_shape);
    free(b->fork_upper_shape);
    free(b->fork_lower_shape);
    free(b->swingarm_shape);
    free(b->rider_shape);
    free(b->front_wheel_shape);
    free(b->rear_wheel_shape);
    free(b);
}

static void store_position(float out[3], dBodyID body)
{
    const dReal *p = dBodyGetPosition(body);
    for (int i = 0; i < 3; i++)
        out[i] = (float)p[i];
}

// Works on a bike in any state, crashed or riding, provided its bodies and joints exist. Tuning,
// flags and rider mass share survive, so a setup need not be applied again after a restart.
void bike_reset(Bike *b)
{
    static const int order[BIKE_BODIES] = {BODY_FORK_UPPER, BODY_FORK_LOWER, BODY_SWINGARM,
                                           BODY_FRAME,      BODY_FRONT_WHEEL, BODY_REAR_WHEEL,
                                           BODY_RIDER};
    for (int body : order)
        place_at_rest(b->bodies[body], rest_position(b, body));

    b->gates_passed = 0;
    b->gear = 0;
    b->last_shift_input = 0;
    // Setting the count to 0 keeps the allocated storage, so the next run records without growing
    // the arrays afresh.
    b->gate_ticks.count = 0;
    b->line_recording[0].count = b->line_recording[1].count = 0;
    b->path.count = 0;
    b->recovery_mode = b->plan_segment = 0;
    b->throttle = b->clutch = b->front_brake = b->rear_brake = b->steer = 0;
    b->dab = b->dab_level = b->back_up = b->lean = 0;
    b->clutch_windup = b->engine_speed = 0;
    b->start_reaction = b->last_throttle = 0;
    b->path_target = b->path_target_tick = 0;
    b->personality = 0;
    memset(b->followed_lines, 0, sizeof b->followed_lines);
    b->crash_immunity = 0;
    b->recording_canceled = 0;
    b->finished = 0;
    b->mishap = 0;
    b->crash_timer = 0;
    memset(b->rider_velocity_ring, 0, sizeof b->rider_velocity_ring);
    // Tick 0 is a real tick, so these two records start before it; a 0 would look like an event on
    // the first tick.
    b->grip_limit_tick = -1000000;
    b->last_bike_collision_tick = -1;
    b->land_damping = 1;

    // Attaching takes the joint's frame from the bodies as they stand, so the rider goes to the
    // seat first; this also ends a crash.
    const BikeDef *d = &b->def;
    dBodyID frame = b->bodies[BODY_FRAME], rider = b->bodies[BODY_RIDER];
    dVector3 seat;
    // The offset is given in the frame's own axes. A frame at height 2 and a rider at height 3.5
    // give 1.5 along the frame's y axis.
    dBodyGetRelPointPos(frame, d->rider_position[0] - d->frame_position[0],
                        d->rider_position[1] - d->frame_position[1],
                        d->rider_position[2] - d->frame_position[2], seat);
    dBodySetPosition(rider, seat[0], seat[1], seat[2]);
    dBodySetRotation(rider, dBodyGetRotation(frame));
    dJointAttach(b->joints[JOINT_RIDER], rider, frame);

    for (int i = 0; i < BIKE_BODIES; i++)
        store_position(b->unpacked_positions[i], b->bodies[i]);
    // Clears the loads of the last step before the reset, which would otherwise still be readable
    // as forces on the new run. ODE's vectors have four elements, the last being padding.
    for (int i = 0; i < BIKE_JOINTS; i++) {
        dJointFeedback *f = &b->joint_feedback[i];
        for (int k = 0; k < 4; k++)
            f->f1[k] = f->t1[k] = f->f2[k] = f->t2[k] = 0;
    }
}

// The same offset goes to each body, so the joints stay satisfied. Velocities are kept.
void bike_translate(Bike *b, float dx, float dy, float dz)
{
    for (int i = 0; i < BIKE_BODIES; i++) {
        const dReal *p = dBodyGetPosition(b->bodies[i]);
        dBodySetPosition(b->bodies[i], p[0] + dx, p[1] + dy, p[2] + dz);
    }
}

// Rotate before translating, since the turn is about the world origin. A bike first moved to (100,
// 0, 0) and then turned 90 degrees about y would end up at (0, 0, -100).
void bike_rotate(Bike *b, float axis_x, float axis_y, float axis_z, float angle)
{
    dMatrix3 r;
    dRFromAxisAndAngle(r, axis_x, axis_y, axis_z, angle);
    for (int i = 0; i < BIKE_BODIES; i++) {
        const dReal *p = dBodyGetPosition(b->bodies[i]);
        dVector3 q;
        // p points at the body's live position, so the product goes to a separate vector: writing
        // over p would spoil inputs still to be read.
        dMultiply0_331(q, r, p);
        dBodySetPosition(b->bodies[i], q[0], q[1], q[2]);
        dBodySetRotation(b->bodies[i], r);
    }
}

void bike_enable(Bike *b)
{
    for (int i = 0; i < BIKE_BODIES; i++)
        dBodyEnable(b->bodies[i]);
}

// The world step skips disabled bodies, and they keep their position and velocity until
// bike_enable.
void bike_disable(Bike *b)
{
    for (int i = 0; i < BIKE_BODIES; i++)
        dBodyDisable(b->bodies[i]);
}

// Spring rates and preloads start midway in the definition's range, the oil level at its minimum
// and the damping at the definition's own value. That equals bike_set_fork with 1, 1, 0.5, 0.5, 0.
// bike_create calls this once; bike_reset does not.
void bike_setup_defaults(Bike *b)
{
    const BikeDef *d = &b->def;
    // A sprocket counts as at least 3 teeth, so a zero in the definition cannot cause a division
    // by zero. 48 rear and 12 front teeth give 4.
    b->final_drive = fmaxf(d->rear_sprocket, 3) / fmaxf(d->front_sprocket, 3);
    b->fork_compression_damping = d->fork_compression;
    b->fork_rebound_damping = d->fork_rebound;
    b->fork_spring_rate = (d->fork_spring_min + d->fork_spring_max) / 2;
    b->fork_preload = (d->fork_preload_min + d->fork_preload_max) / 2;
    b->fork_oil_level = d->fork_oil_min;
    b->shock_compression_damping = d->shock_compression;
    b->shock_rebound_damping = d->shock_rebound;
    b->shock_spring_rate = (d->shock_spring_min + d->shock_spring_max) / 2;
    b->shock_preload = (d->shock_preload_min + d->shock_preload_max) / 2;
    b->rider_vertical_spring = b->rider_vertical_damping = 0.5f;
    b->rider_forward_spring = b->rider_forward_damping = 0.5f;
    b->leveling = 20;
    b->roll_damping = 60;
    b->roll_limit_angle = (float)(M_PI / 4);
    b->roll_limit_factor = 10;
    b->steering_damping = 45;
    b->steering_strength = 75;
    b->max_steering_force = 400;
    b->direct_steering = 1;
    b->slow_damping_speed = 0;
    b->slow_damping_factor = 1;
    b->land_damping_falloff = 0.25f;
    b->land_damping_factor = 2;
    b->auto_clutch_rpm = 5000;
    b->front_brake_torque = 250;
    b->rear_brake_torque = 250;
    b->max_dab_speed = clampf(30, BIKE_DAB_SPEED + 1, BIKE_DAB_SPEED + 15);
    b->flags = BIKE_AIR_STEERING | STOP_WHEELIES_FRONT << BIKE_STOP_WHEELIES_SHIFT |
               BIKE_FRONT_ANTILOCK;
}

static void world_point(float out[3], dBodyID body, const float p[3])
{
    dVector3 w;
    dBodyGetRelPointPos(body, p[0], p[1], p[2], w);
    for (int i = 0; i < 3; i++)
        out[i] = (float)w[i];
}

// An amount of 0 leaves p where it is and 1 puts it on the target.
static void move_toward(float p[3], const float target[3], float amount)
{
    for (int i = 0; i < 3; i++)
        p[i] += (target[i] - p[i]) * amount;
}

// The dab foot's spot on the ground: beside its hip, out by part of the hip spacing, and
// forward by the reach.
static void dab_point(float out[3], const float hip[3], const float other_hip[3], float spread,
                      const float reach[2])
{
    // With hips 1 ft apart and a spread of 0.5, the foot lands half a foot outside its hip.
    out[0] = hip[0] + (hip[0] - other_hip[0]) * spread + reach[0];
    out[2] = hip[2] + (hip[2] - other_hip[2]) * spread + reach[1];
    // The height is looked up at the finished x and z, so the foot follows the ground where it
    // lands. It is held 1.5 inches above the surface.
    out[1] = bike_terrain_height(terrain, out[0], out[2]) + 0.125f;
}

// Works in three layers: the peg positions, shifted after a crash; a blend towards the ground
// while dabbing; and a blend towards the fallen feet while crash_timer runs. The order counts, as
// each blend starts from the result before it.
void bike_foot_points(const Bike *b, float left[3], float *left_weight, float right[3],
                      float *right_weight)
{
    const BikeDef *d = &b->def;
    dBodyID frame = b->bodies[BODY_FRAME], rider = b->bodies[BODY_RIDER];
    float lp[3], rp[3];
    memcpy(lp, d->pegs[0], sizeof lp);
    memcpy(rp, d->pegs[1], sizeof rp);
    if (b->crash_timer >= 1) {
        // The pegs' shift grows with the timer and is complete from 128 up. At 64, w is 0.5: the
        // feet are 1.75 ft up and 0.67 ft back but not yet apart. Spreading begins above 64 and
        // reaches 0.5 ft at 128.
        float w = clampf((float)b->crash_timer, 1, 128) / 128;
        float rise = 1.75f * clampf(2 * w, 0, 1);
        float back = clampf(4 * w / 3, 0, 1);
        float apart = 0.5f * clampf(2 * w - 1, 0, 1);
        lp[1] += rise;
        rp[1] += rise;
        lp[2] += back;
        rp[2] += back;
        lp[0] -= apart;
        rp[0] += apart;
    }
    world_point(left, frame, lp);
    world_point(right, frame, rp);

    float b_weight = 0, c_weight = 0;
    // From 128 ticks up the last blend puts the feet wholly on the fallen points, so a dab would
    // have no effect.
    if (b->dab_level != 0 && b->crash_timer < 128) {
        float lean = bike_body_lean(frame);
        const dReal *r = dBodyGetRotation(frame);
        const dReal *v = dBodyGetLinearVel(frame);
        float zx = (float)r[2], zy = (float)r[6], zz = (float)r[10]; // frame's z axis
        float forward = -(float)(v[0] * zx + v[1] * zy + v[2] * zz);
        float s = clampf(forward / BIKE_DAB_SPEED, 0, 1);
        float k = clampf(fabsf(lean) * 4 / (float)M_PI, 0, 1);
        // The reach grows with speed and lean. At a 45 degree lean the foot goes 2.5 ft forward at
        // 15 ft/s, 0 at 3 ft/s, and 0.625 ft back at a standstill. Upright there is no reach.
        float reach_length = (1.25f * s - 0.25f) * k * 2.5f;
        float reach[2] = {reach_length * -zx, reach_length * -zz};
        float hip_l[3], hip_r[3], ground[3];
        world_point(hip_l, rider, d->hips[0]);
        world_point(hip_r, rider, d->hips[1]);
        float spread = 0.5f - 0.5f * k;
        // Positive lean is to the left. Within 0.1 rad of upright, about 6 degrees, both feet go
        // down; beyond that just the foot on the low side does.
        if (lean > -0.1f) {
            dab_point(ground, hip_l, hip_r, spread, reach);
            // At lean 0 and dab_level 0.3 the clamped factor is 1, so the weight is 1 - 0.7 = 0.3.
            b_weight = 1 - clampf((lean + 0.5f) * 2.5f, 0, 1) * (1 - b->dab_level);
            move_toward(left, ground, b_weight);
        }
        if (lean < 0.1f) {
            dab_point(ground, hip_r, hip_l, spread, reach);
            c_weight = 1 - clampf((lean - 0.5f) * -2.5f, 0, 1) * (1 - b->dab_level);
            move_toward(right, ground, c_weight);
        }
    }

    if (b->crash_timer >= 1) {
        // The pull towards the fallen feet is full from 128 ticks up, half at 96 and 1/128 from 64
        // down, so the feet ease back to the pegs as the timer runs low. Both weights still report
        // 1 for as long as it runs.
        float a = clampf(2.0f * (float)b->crash_timer - 128, 1, 128) / 128;
        move_toward(left, b->left_foot_pos, a);
        move_toward(right, b->right_foot_pos, a);
        b_weight = c_weight = 1;
    }
    if (left_weight)
        *left_weight = b_weight;
    if (right_weight)
        *right_weight = c_weight;
}
