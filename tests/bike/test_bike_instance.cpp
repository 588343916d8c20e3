// The bike instance on a real ODE world: masses and joints per definition, rest pose and reset,
// moves, the shape copies, destruction, and the foot points.
#include "bike/bike.h"
#include "platform/kova.h"
#include "services/files/file_test.h"
#include "tests/bike/bike_world.h"
#include "tests/support/test_files.h"
#include "tools/sample_shapes.h"
#include "world/shape.h"
#include "world/shape_test.h"
#include "world/terrain.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string>

namespace {

// Returns the mass alone. With out given, the whole dMass is copied there too, so a caller can
// check centre and inertia from the same read.
double body_mass(const Bike *b, int body, dMass *out = nullptr)
{
    dMass m;
    dBodyGetMass(b->bodies[body], &m);
    if (out)
        *out = m;
    return m.mass;
}

// Scales v in place to length 1. A zero vector would divide by zero, so callers pass the
// difference of two distinct points.
void unit(double v[3])
{
    double l = sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; i++)
        v[i] /= l;
}

// |I u x u| / |I u|: 0 when u is a principal axis of the inertia.
double off_principal(const dMass &m, const double u[3])
{
    // ODE keeps a 3x3 matrix as three rows of four values, so row r starts at r * 4 and the fourth
    // value is padding. The diagonal is therefore at 0, 5 and 10.
    double iu[3];
    for (int r = 0; r < 3; r++)
        iu[r] = m.I[r * 4 + 0] * u[0] + m.I[r * 4 + 1] * u[1] + m.I[r * 4 + 2] * u[2];
    double c[3] = {iu[1] * u[2] - iu[2] * u[1], iu[2] * u[0] - iu[0] * u[2],
                   iu[0] * u[1] - iu[1] * u[0]};
    return sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) /
           sqrt(iu[0] * iu[0] + iu[1] * iu[1] + iu[2] * iu[2]);
}

// Compares component by component. A tolerance of 0 demands exact equality, which the rest pose
// checks use for values that should be stored without any arithmetic.
void expect_vec(const dReal *got, double x, double y, double z, double tolerance,
                const char *what)
{
    EXPECT_NEAR(got[0], x, tolerance) << what;
    EXPECT_NEAR(got[1], y, tolerance) << what;
    EXPECT_NEAR(got[2], z, tolerance) << what;
}

// Takes the float triples of the bike definitions. They widen to double without loss, so a zero
// tolerance remains meaningful.
void expect_vec(const dReal *got, const float *want, double tolerance, const char *what)
{
    expect_vec(got, want[0], want[1], want[2], tolerance, what);
}

// Gives the definition's rest position for a BODY_ index. The table must stay in the order of
// those indices, the same order as the expected masses in the first test. The result points at the
// bike's own definition, so it must not be used after bike_destroy.
const float *rest_of(const Bike *b, int body)
{
    const BikeDef &d = b->def;
    const float *rest[BIKE_BODIES] = {d.frame_position,      d.front_wheel.position,
                                      d.rear_wheel.position, d.fork_upper_position,
                                      d.fork_lower_position, d.swingarm_position,
                                      d.rider_position};
    return rest[body];
}

using BikeInstance = BikeWorld;

// Builds each bike in the definition table and compares bodies, joints, contacts and arrays with
// values worked out here from the definition. New definitions are covered without touching the
// test.
TEST_F(BikeInstance, EveryDefinitionBuildsWithItsMassesAndJoints)
{
    // The table ends with a null pointer, not with a count.
    for (int n = 0; bike_definitions[n]; n++) {
        const BikeDef *d = bike_definitions[n];
        SCOPED_TRACE(d->name);
        Bike *b = bike_create(d->name, 7, "42", nullptr, nullptr, nullptr, nullptr);
        // An ASSERT, because the checks that follow dereference b.
        ASSERT_NE(b, nullptr);
        EXPECT_STREQ(b->def.name, d->name);
        EXPECT_NE(b->def.name, nullptr);
        EXPECT_EQ(b->slot, 7);
        EXPECT_STREQ(b->number, "42");
        EXPECT_EQ(b->engine_inertia, d->engine_inertia);

        const WheelDef *wheels[2] = {&d->front_wheel, &d->rear_wheel};
        // The rider's mass is split: two thirds ride rigidly with the frame and one third is the
        // separate rider body. The fork mass counts once for each of the two fork bodies, and the
        // swingarm mass is doubled. The order is that of the body indices.
        double expected[BIKE_BODIES] = {
            d->frame_mass + 2.0 / 3.0 * d->rider_mass,
            d->front_wheel.hub_mass + d->front_wheel.ring_mass,
            d->rear_wheel.hub_mass + d->rear_wheel.ring_mass,
            d->fork_mass,
            d->fork_mass,
            2.0 * d->swingarm_mass,
            d->rider_mass / 3.0,
        };
        double total = 0;
        for (int i = 0; i < BIKE_BODIES; i++) {
            dMass m;
            EXPECT_NEAR(body_mass(b, i, &m), expected[i], 1e-6) << "body " << i;
            // ODE needs the centre of mass at the body's origin, so the parts of a composite mass
            // must be shifted to leave exactly 0 here.
            expect_vec(m.c, 0, 0, 0, 0, "centre of mass");
            expect_vec(dBodyGetPosition(b->bodies[i]), rest_of(b, i), 0, "rest position");
            dMatrix3 identity;
            dRSetIdentity(identity);
            EXPECT_TRUE(rotation_is(b->bodies[i], identity, 0)) << "body " << i;
            // The comparison yields 1 for the two wheels and 0 for the other bodies. ODE's finite
            // rotation mode costs more but keeps the orientation of fast spinning bodies accurate.
            EXPECT_EQ(dBodyGetFiniteRotationMode(b->bodies[i]),
                      i == BODY_FRONT_WHEEL || i == BODY_REAR_WHEEL);
            total += expected[i];
        }
        EXPECT_NEAR(b->total_mass, total, 1e-5);

        // The fork legs lie along the steering axis and the swingarm boxes point at the axle.
        double fork[3], arm[3];
        // fork points down the leg, from the upper body to the lower one; arm points from the
        // swingarm pivot back to the rear axle. Both are made unit length because off_principal
        // relies on it.
        for (int k = 0; k < 3; k++) {
            fork[k] = d->fork_lower_position[k] - d->fork_upper_position[k];
            arm[k] = d->rear_wheel.position[k] - d->swingarm_pivot[k];
        }
        unit(fork);
        unit(arm);
        dMass m;
        body_mass(b, BODY_FORK_UPPER, &m);
        EXPECT_LT(off_principal(m, fork), 1e-6);
        body_mass(b, BODY_SWINGARM, &m);
        EXPECT_LT(off_principal(m, arm), 1e-6);
        // The tyre's spheres go round the axle: about x every one is a ring radius out.
        for (int w = 0; w < 2; w++) {
            const WheelDef *wd = wheels[w];
            body_mass(b, w == 0 ? BODY_FRONT_WHEEL : BODY_REAR_WHEEL, &m);
            // The hub counts as a solid sphere, 2/5 m r². The next value is the same formula for
            // one tyre ball about its own centre, per unit of mass.
            double hub = 0.4 * wd->hub_mass * wd->hub_radius * wd->hub_radius;
            double ball = 0.4 * wd->tube_radius * wd->tube_radius;
            double r2 = wd->ring_radius * wd->ring_radius;
            // About the axle the full r² is added to the ball's own share. About y or z the
            // distance varies round the ring and averages r² / 2. With a ring radius of 1 and a
            // tube radius of 0.25, ball is 0.025, giving 1.025 and 0.525 per unit of ring mass.
            EXPECT_NEAR(m.I[0], hub + wd->ring_mass * (ball + r2), 1e-6);
            EXPECT_NEAR(m.I[5], hub + wd->ring_mass * (ball + r2 / 2), 1e-6);
            EXPECT_NEAR(m.I[10], m.I[5], 1e-6);
        }

        // The order of body1 and body2 matters: ODE measures hinge angles and slider positions of
        // the first body against the second, so swapping them would flip the signs that the stops
        // and the drivetrain depend on.
        struct JointRow {
            int joint;
            dJointType type;
            int body1, body2;
        } rows[BIKE_JOINTS] = {
            {JOINT_FRONT_AXLE, dJointTypeHinge, BODY_FORK_LOWER, BODY_FRONT_WHEEL},
            {JOINT_REAR_AXLE, dJointTypeHinge, BODY_SWINGARM, BODY_REAR_WHEEL},
            {JOINT_STEERING, dJointTypeHinge, BODY_FORK_UPPER, BODY_FRAME},
            {JOINT_FORK_SLIDER, dJointTypeSlider, BODY_FORK_UPPER, BODY_FORK_LOWER},
            {JOINT_SWINGARM, dJointTypeHinge, BODY_SWINGARM, BODY_FRAME},
            {JOINT_RIDER, dJointTypeHinge2, BODY_RIDER, BODY_FRAME},
        };
        for (const JointRow &r : rows) {
            dJointID j = b->joints[r.joint];
            EXPECT_EQ(dJointGetType(j), r.type) << "joint " << r.joint;
            EXPECT_EQ(dJointGetBody(j, 0), b->bodies[r.body1]) << "joint " << r.joint;
            EXPECT_EQ(dJointGetBody(j, 1), b->bodies[r.body2]) << "joint " << r.joint;
            // ODE writes the joint's forces through this pointer during a step, so it has to lead
            // to this joint's own slot in the bike and not to a neighbour's.
            EXPECT_EQ(dJointGetFeedback(j), &b->joint_feedback[r.joint]);
        }
        dVector3 v;
        double steer[3];
        // The joint axis runs up the leg, opposite to fork. The steering hinge and the fork slider
        // share it.
        for (int k = 0; k < 3; k++)
            steer[k] = -fork[k];
        // ODE stores anchors and axes relative to the bodies and works them out again when asked,
        // so they are compared with a small tolerance instead of exactly.
        const double tol = 1e-6;
        dJointGetHingeAnchor(b->joints[JOINT_FRONT_AXLE], v);
        expect_vec(v, d->front_wheel.position, tol, "front axle");
        dJointGetHingeAxis(b->joints[JOINT_FRONT_AXLE], v);
        expect_vec(v, 1, 0, 0, tol, "front axle axis");
        // An infinite low stop means no stop, so the wheel can turn without limit.
        EXPECT_EQ(dJointGetHingeParam(b->joints[JOINT_FRONT_AXLE], dParamLoStop), -dInfinity);
        dJointGetHingeAnchor(b->joints[JOINT_REAR_AXLE], v);
        expect_vec(v, d->rear_wheel.position, tol, "rear axle");
        dJointGetHingeAxis(b->joints[JOINT_REAR_AXLE], v);
        expect_vec(v, 1, 0, 0, tol, "rear axle axis");

        dJointID s = b->joints[JOINT_STEERING];
        dJointGetHingeAnchor(s, v);
        expect_vec(v, d->fork_upper_position, tol, "steering head");
        dJointGetHingeAxis(s, v);
        expect_vec(v, steer[0], steer[1], steer[2], tol, "steering axis");
        // The steering lock is 45 degrees to either side.
        EXPECT_NEAR(dJointGetHingeParam(s, dParamLoStop), -M_PI / 4, 1e-12);
        EXPECT_NEAR(dJointGetHingeParam(s, dParamHiStop), M_PI / 4, 1e-12);

        dJointID f = b->joints[JOINT_FORK_SLIDER];
        dJointGetSliderAxis(f, v);
        expect_vec(v, steer[0], steer[1], steer[2], tol, "fork axis");
        // ODE takes the pose at the moment the axis is set as position 0. The bodies must be in
        // their rest places before that, or the stops below would be offset.
        EXPECT_NEAR(dJointGetSliderPosition(f), 0, 1e-9);
        // The upper leg is the first body and the axis points up, so compression is negative. The
        // range runs from -fork_travel, fully compressed, to 0, which makes the rest pose the
        // fully extended one.
        EXPECT_FLOAT_EQ(dJointGetSliderParam(f, dParamLoStop), -d->fork_travel);
        EXPECT_EQ(dJointGetSliderParam(f, dParamHiStop), 0);
        // Without bounce the stop absorbs the hit when the fork runs out of travel, instead of
        // throwing the wheel back.
        EXPECT_EQ(dJointGetSliderParam(f, dParamBounce), 0);

        dJointID a = b->joints[JOINT_SWINGARM];
        dJointGetHingeAnchor(a, v);
        expect_vec(v, d->swingarm_pivot, tol, "swingarm pivot");
        dJointGetHingeAxis(a, v);
        expect_vec(v, 1, 0, 0, tol, "swingarm axis");
        // As with the slider, the angle is 0 in the rest pose and negative under compression, so
        // the swingarm also rests at its extended end.
        EXPECT_NEAR(dJointGetHingeAngle(a), 0, 1e-9);
        EXPECT_FLOAT_EQ(dJointGetHingeParam(a, dParamLoStop), -d->swingarm_travel);
        EXPECT_EQ(dJointGetHingeParam(a, dParamHiStop), 0);
        EXPECT_EQ(dJointGetHingeParam(a, dParamBounce), 0);

        dJointID r = b->joints[JOINT_RIDER];
        dJointGetHinge2Anchor(r, v);
        // The anchor is at the rider's height but 50 ft ahead, since forward is -z. Turning about
        // x through such a distant point moves the rider almost straight up and down: 0.01 rad is
        // about half a foot.
        expect_vec(v, 0, d->rider_position[1], -50, tol, "rider anchor");
        dJointGetHinge2Axis1(r, v);
        expect_vec(v, 0, M_SQRT1_2, M_SQRT1_2, tol, "rider axis 1");
        dJointGetHinge2Axis2(r, v);
        expect_vec(v, 1, 0, 0, tol, "rider axis 2");
        // Equal stops at 0 lock the turn about axis 1, which leaves axis 2 as the one the rider
        // turns about.
        EXPECT_EQ(dJointGetHinge2Param(r, dParamLoStop), 0);
        EXPECT_EQ(dJointGetHinge2Param(r, dParamHiStop), 0);

        // The contact records carry the wheel's body, axle and radii from creation on. The depth
        // of 0 says that the wheel is not touching anything yet.
        const WheelContact *contacts[2] = {&b->front_contact, &b->rear_contact};
        for (int w = 0; w < 2; w++) {
            const WheelContact *c = contacts[w];
            EXPECT_EQ(c->body, b->bodies[w == 0 ? BODY_FRONT_WHEEL : BODY_REAR_WHEEL]);
            EXPECT_EQ(c->axle[0], 1);
            EXPECT_EQ(c->axle[1], 0);
            EXPECT_EQ(c->axle[2], 0);
            EXPECT_EQ(c->ring_radius, wheels[w]->ring_radius);
            EXPECT_EQ(c->tube_radius, wheels[w]->tube_radius);
            EXPECT_EQ(c->depth, 0);
        }
        // The arrays start empty with room for 16 elements. Gate ticks are 4-byte integers and the
        // other three hold 20-byte line samples, so a wrong element size would corrupt them on the
        // first append.
        const GrowArray *arrays[4] = {&b->gate_ticks, &b->line_recording[0],
                                      &b->line_recording[1], &b->path};
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(arrays[k]->capacity, 16);
            EXPECT_EQ(arrays[k]->count, 0);
            EXPECT_EQ(arrays[k]->element_size, k == 0 ? 4 : 20);
        }
        // Destroyed inside the loop, so the next definition is built without this bike's bodies in
        // the world.
        bike_destroy(b);
    }
}

// Fixed numbers pin the definition itself, which the previous test cannot do because it computes
// from it. The rider body's 1.5625 is one third of 4.6875; the other 3.125 is in the frame's
// 7.365, leaving 4.24 for the frame alone. The seven bodies add up to 12.68625.
TEST_F(BikeInstance, QuotedMassesOfTheFirstBike)
{
    Bike *b = bike_create("av250(2009)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    EXPECT_NEAR(body_mass(b, BODY_FRAME), 7.365, 1e-5);
    EXPECT_NEAR(body_mass(b, BODY_RIDER), 1.5625, 1e-6);
    EXPECT_NEAR(body_mass(b, BODY_FORK_UPPER), 0.703125, 1e-6);
    EXPECT_NEAR(body_mass(b, BODY_FORK_LOWER), 0.703125, 1e-6);
    EXPECT_NEAR(body_mass(b, BODY_SWINGARM), 1.00875, 1e-6);
    EXPECT_NEAR(body_mass(b, BODY_FRONT_WHEEL), 0.5625, 1e-6);
    EXPECT_NEAR(body_mass(b, BODY_REAR_WHEEL), 0.78125, 1e-6);
    EXPECT_NEAR(b->total_mass, 12.68625, 1e-5);
    bike_destroy(b);
}

// A bike is created even for a name that is not in the table, so callers get a usable definition
// instead of null.
TEST_F(BikeInstance, UnknownNameTakesTheFallbackAndTheNumberIsCut)
{
    Bike *b = bike_create("zz125 custom", 2, "1234567890", nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(b->def.name, "av125");
    // Ten characters go in and the first seven are kept, still as a terminated string.
    EXPECT_STREQ(b->number, "1234567");
    bike_destroy(b);
    // A null number is accepted and gives an empty string.
    b = bike_create("av250(2009)", 2, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(b->number, "");
    EXPECT_EQ(b->number_plate_texture, 0u) << "no GL context";
    bike_destroy(b);
}

// Puts a non-default value into as much of the bike's state as it can, resets, and checks what is
// cleared, what gets a special value and what survives. A field added to the race state needs a
// line on both sides of bike_reset.
TEST_F(BikeInstance, ResetBringsACrashedMovedBikeBackWithTheRiderHeld)
{
    Bike *b = bike_create("dn250f(2009)", 5, "7", nullptr, nullptr, nullptr, nullptr);
    const BikeDef &d = b->def;
    // A crash as the dynamics leaves one: rider loose and thrown clear, the bike elsewhere.
    dJointAttach(b->joints[JOINT_RIDER], nullptr, nullptr);
    b->crash_timer = BIKE_CRASH_TICKS;
    bike_translate(b, 120, 35, -60);
    // The rider is placed and turned apart from the other bodies, so moving the bike back as one
    // rigid group would not be enough: the reset has to place it separately.
    dBodySetPosition(b->bodies[BODY_RIDER], 131, 30, -50);
    dMatrix3 tumble;
    dRFromAxisAndAngle(tumble, 1, 2, 3, 2.0);
    dBodySetRotation(b->bodies[BODY_RIDER], tumble);
    for (int i = 0; i < BIKE_BODIES; i++) {
        dBodySetLinearVel(b->bodies[i], 3, 4, 5);
        dBodySetAngularVel(b->bodies[i], 1, 2, 3);
    }
    step(20);
    // These are added after the last step because ODE clears the accumulators at the end of a
    // step. Added earlier they would be gone already, and the zero checks after the reset would
    // prove nothing.
    for (int i = 0; i < BIKE_BODIES; i++) {
        dBodyAddForce(b->bodies[i], 10, 20, 30);
        dBodyAddTorque(b->bodies[i], 1, 1, 1);
    }
    b->throttle = b->clutch = b->front_brake = b->rear_brake = b->dab = b->dab_level = 0.5f;
    b->steer = b->lean = -0.5f;
    b->back_up = 1;
    b->gear = 3;
    b->last_shift_input = 1;
    b->clutch_windup = b->engine_speed = b->start_reaction = b->last_throttle = 9;
    b->gates_passed = b->recovery_mode = b->plan_segment = b->path_target = 4;
    b->path_target_tick = b->personality = b->recording_canceled = b->finished = 3;
    b->mishap = 2;
    b->crash_immunity = 30;
    // An element from the middle of an array shows that the reset clears more than the first
    // entry. The velocity ring and the joint feedback below are probed in the same way.
    b->followed_lines[2] = 11;
    b->rider_velocity_ring[3][1] = 6;
    b->grip_limit_tick = 77;
    b->last_bike_collision_tick = 88;
    b->land_damping = 2.5f;
    b->joint_feedback[JOINT_SWINGARM].f1[1] = 100;
    b->joint_feedback[JOINT_RIDER].t2[0] = 5;
    int32_t tick = 9;
    LineSample sample = {1, 2, 3, 4, 5};
    // Forty entries outgrow the initial capacity of 16, so the path's storage must have been
    // enlarged. The i & 1 shares the samples between the two line recordings, 20 for each.
    for (int i = 0; i < 40; i++) {
        kova_grow_array_append(&b->gate_ticks, &tick);
        kova_grow_array_append(&b->line_recording[i & 1], &sample);
        kova_grow_array_append(&b->path, &sample);
    }
    b->leveling = 123; // setup belongs to the options, not to the race
    b->front_contact.depth = 0.25f;

    bike_reset(b);

    dMatrix3 identity;
    dRSetIdentity(identity);
    for (int i = 0; i < BIKE_BODIES; i++) {
        SCOPED_TRACE(i);
        // Positions are allowed rounding error, while the velocities and accumulators below must
        // be exactly 0.
        expect_vec(dBodyGetPosition(b->bodies[i]), rest_of(b, i), 1e-9, "position");
        EXPECT_TRUE(rotation_is(b->bodies[i], identity, 1e-12));
        expect_vec(dBodyGetLinearVel(b->bodies[i]), 0, 0, 0, 0, "velocity");
        expect_vec(dBodyGetAngularVel(b->bodies[i]), 0, 0, 0, 0, "spin");
        expect_vec(dBodyGetForce(b->bodies[i]), 0, 0, 0, 0, "force");
        expect_vec(dBodyGetTorque(b->bodies[i]), 0, 0, 0, 0, "torque");
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(b->unpacked_positions[i][k], rest_of(b, i)[k]);
    }
    float controls[9] = {b->throttle, b->clutch, b->front_brake, b->rear_brake, b->steer,
                         b->dab, b->dab_level, b->back_up, b->lean};
    for (float c : controls)
        EXPECT_EQ(c, 0);
    EXPECT_EQ(b->gear, 0);
    EXPECT_EQ(b->last_shift_input, 0);
    // Adding the fields up is enough here: they were set to positive values, so a field left
    // untouched cannot be cancelled by another.
    EXPECT_EQ(b->clutch_windup + b->engine_speed + b->start_reaction + b->last_throttle, 0);
    EXPECT_EQ(b->gates_passed + b->recovery_mode + b->plan_segment + b->path_target, 0);
    EXPECT_EQ(b->path_target_tick + b->personality + b->recording_canceled + b->finished, 0);
    EXPECT_EQ(b->mishap, 0);
    EXPECT_EQ(b->crash_timer, 0);
    EXPECT_EQ(b->crash_immunity, 0);
    EXPECT_EQ(b->followed_lines[2], 0);
    EXPECT_EQ(b->rider_velocity_ring[3][1], 0);
    // These three reset to values other than 0, so clearing the whole structure would not do.
    EXPECT_EQ(b->grip_limit_tick, -1000000);
    EXPECT_EQ(b->last_bike_collision_tick, -1);
    EXPECT_EQ(b->land_damping, 1);
    EXPECT_EQ(b->gate_ticks.count, 0);
    EXPECT_EQ(b->line_recording[0].count + b->line_recording[1].count + b->path.count, 0);
    EXPECT_GE(b->path.capacity, 40) << "storage is kept for the next race";
    EXPECT_EQ(b->joint_feedback[JOINT_SWINGARM].f1[1], 0);
    EXPECT_EQ(b->joint_feedback[JOINT_RIDER].t2[0], 0);
    // The leveling set before the reset and the slot given at creation both outlive it.
    EXPECT_EQ(b->leveling, 123);
    EXPECT_EQ(b->slot, 5);

    // The joint was detached from both bodies above. The reset has to attach it again in the
    // original order, rider first.
    dJointID rider = b->joints[JOINT_RIDER];
    EXPECT_EQ(dJointGetBody(rider, 0), b->bodies[BODY_RIDER]);
    EXPECT_EQ(dJointGetBody(rider, 1), b->bodies[BODY_FRAME]);
    // One anchor is carried by the rider and the other by the frame. If they disagreed, the solver
    // would pull the two bodies together on the first step, so the bodies must be in place when
    // the joint is set up again.
    dVector3 a1, a2;
    dJointGetHinge2Anchor(rider, a1);
    dJointGetHinge2Anchor2(rider, a2);
    expect_vec(a1, 0, d.rider_position[1], -50, 1e-9, "anchor on the rider");
    expect_vec(a2, 0, d.rider_position[1], -50, 1e-9, "anchor on the frame");

    // Falling freely, a bike whose joints all agree with its pose keeps its shape.
    step(64);
    const dReal *frame = dBodyGetPosition(b->bodies[BODY_FRAME]);
    // 64 ticks are half a second, hence the 0.25 for t². With gravity at 32 the fall is 4 ft.
    // Stepwise integration gives slightly more, 32 / 128² x (64 x 65 / 2) = 4.0625, which the
    // tolerance of 0.1 allows for.
    EXPECT_NEAR(frame[1], d.frame_position[1] - 0.5 * 32 * 0.25, 0.1);
    for (int i = 0; i < BIKE_BODIES; i++) {
        const dReal *p = dBodyGetPosition(b->bodies[i]);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(p[k] - frame[k], rest_of(b, i)[k] - d.frame_position[k], 1e-6)
                << "body " << i;
    }
    bike_destroy(b);
}

// Shows what the move functions do to a bike that has already been moved: bike_translate adds to
// the positions, while bike_rotate turns the positions about the world origin and replaces the
// orientations.
TEST_F(BikeInstance, MovesAndRotationsAreSetNotCombined)
{
    Bike *b = bike_create("cz125", 0, "3", nullptr, nullptr, nullptr, nullptr);
    dMatrix3 quarter;
    dRFromAxisAndAngle(quarter, 0, 1, 0, M_PI / 2);
    bike_rotate(b, 0, 2, 0, (float)(M_PI / 2)); // the axis need not be a unit vector
    for (int i = 0; i < BIKE_BODIES; i++) {
        const float *p = rest_of(b, i);
        // A quarter turn about y takes (x, y, z) to (z, y, -x).
        expect_vec(dBodyGetPosition(b->bodies[i]), p[2], p[1], -p[0], 1e-6, "turned");
        EXPECT_TRUE(rotation_is(b->bodies[i], quarter, 1e-6)) << i;
    }

    bike_translate(b, 10, -2, 5);
    for (int i = 0; i < BIKE_BODIES; i++) {
        const float *p = rest_of(b, i);
        expect_vec(dBodyGetPosition(b->bodies[i]), p[2] + 10, p[1] - 2, -p[0] + 5, 1e-5,
                   "moved");
    }

    // Copied out because dBodyGetPosition returns a pointer into the body, which would show the
    // new position after the rotation.
    dVector3 before[BIKE_BODIES];
    for (int i = 0; i < BIKE_BODIES; i++)
        for (int k = 0; k < 3; k++)
            before[i][k] = dBodyGetPosition(b->bodies[i])[k];
    dMatrix3 tilt;
    dRFromAxisAndAngle(tilt, 1, 0, 0, 0.3);
    // The bodies still carry the quarter turn. Their positions get the tilt on top of it, but
    // their orientations become the tilt alone, so a bike keeps its shape only when it is rotated
    // from an unrotated pose.
    bike_rotate(b, 1, 0, 0, 0.3f);
    for (int i = 0; i < BIKE_BODIES; i++) {
        dVector3 want;
        // The full world position is multiplied, not an offset from the frame, so a bike far from
        // the origin swings a long way. This is why the other tests rotate first and translate
        // afterwards.
        dMultiply0_331(want, tilt, before[i]);
        expect_vec(dBodyGetPosition(b->bodies[i]), want[0], want[1], want[2], 1e-5, "tilted");
        EXPECT_TRUE(rotation_is(b->bodies[i], tilt, 1e-6)) << "exactly the given rotation";
    }

    bike_disable(b);
    for (int i = 0; i < BIKE_BODIES; i++)
        EXPECT_FALSE(dBodyIsEnabled(b->bodies[i]));
    // ODE leaves disabled bodies out of the step, so gravity adds no speed.
    step(10);
    expect_vec(dBodyGetLinearVel(b->bodies[BODY_FRAME]), 0, 0, 0, 0, "disabled bikes stay");
    bike_enable(b);
    for (int i = 0; i < BIKE_BODIES; i++)
        EXPECT_TRUE(dBodyIsEnabled(b->bodies[i]));
    step(10);
    // Ten ticks of gravity are 10 / 128 x 32 = 2.5 ft/s downward, well past the limit of 1.
    EXPECT_LT(dBodyGetLinearVel(b->bodies[BODY_FRAME])[1], -1);
    bike_destroy(b);
}

// A home folder and a data folder of the sample shapes, set before the file layer first looks.
struct DataFolder {
    ScratchDir dir;
    // The folders and shapes are prepared before the two resets, so whatever is looked up
    // afterwards finds the complete new folder. Passing false leaves the data folder without the
    // sample shapes.
    explicit DataFolder(bool with_shapes)
    {
        std::string data = dir.file("data");
        setenv("XDG_DATA_HOME", dir.file("home").c_str(), 1);
        setenv("RK_HOME", data.c_str(), 1);
        if (with_shapes) {
            // An EXPECT, because gtest's fatal assertions cannot be used in a constructor.
            EXPECT_EQ(sample_write_shapes(data.c_str()), 1);
        }
        file_layer_reset();
        shape_test_forget_all();
    }
    // The body runs before the member dir is destroyed, so the file and shape state is reset while
    // the folder object still exists.
    ~DataFolder()
    {
        file_layer_reset();
        shape_test_forget_all();
    }
};

// Collects the seven part shapes in a fixed order, which the names array in the next test has to
// match. The pointers still belong to the bike.
Shape *const *shape_fields(const Bike *b, Shape *out[7])
{
    Shape *fields[7] = {b->frame_shape,     b->fork_upper_shape,  b->fork_lower_shape,
                        b->swingarm_shape,  b->rider_shape,       b->front_wheel_shape,
                        b->rear_wheel_shape};
    for (int i = 0; i < 7; i++)
        out[i] = fields[i];
    return out;
}

TEST_F(BikeInstance, EachPartGetsItsOwnShapeCopyAndDestroyLeavesNothing)
{
    // Has to exist before bike_create, which looks the shapes up while building the bike.
    DataFolder data(true);
    // The baseline is taken before either bike exists, so the final comparison covers both.
    int64_t before = ode_bytes_in_use();
    Bike *one = bike_create("av250(2009)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    Bike *two = bike_create("av250(2009)", 1, "2", nullptr, nullptr, nullptr, nullptr);
    const char *names[7] = {one->def.frame_shape,    one->def.fork_upper_shape,
                            one->def.fork_lower_shape, one->def.swingarm_shape,
                            one->def.rider_shape,    one->def.front_wheel_shape,
                            one->def.rear_wheel_shape};
    Shape *a[7], *b[7];
    shape_fields(one, a);
    shape_fields(two, b);
    for (int i = 0; i < 7; i++) {
        // Stops here on a null shape, since the next check reads its source.
        ASSERT_NE(a[i], nullptr) << names[i];
        // A copy points back to the loaded shape of that name. Loading the same name again must
        // return that same shape for this to hold.
        EXPECT_EQ(a[i]->source, shape_load(names[i]));
        EXPECT_NE(a[i], b[i]) << "every bike has its own copies";
    }
    // A hundred entries outgrow the initial 16, so the bike is destroyed with arrays whose storage
    // has been enlarged.
    int32_t tick = 1;
    LineSample sample = {};
    for (int i = 0; i < 100; i++) {
        kova_grow_array_append(&one->gate_ticks, &tick);
        kova_grow_array_append(&one->line_recording[1], &sample);
        kova_grow_array_append(&one->path, &sample);
    }
    // Without this check the equality at the end would also pass if the counter never moved.
    EXPECT_GT(ode_bytes_in_use(), before);
    bike_destroy(one);
    bike_destroy(two);
    // Destroying null must be accepted and do nothing harmful.
    bike_destroy(nullptr);
    EXPECT_EQ(ode_bytes_in_use(), before) << "every body and joint is gone";
}

// A part whose shape cannot be loaded keeps a null pointer. Creation still succeeds, so code that
// uses the shapes must expect null.
TEST_F(BikeInstance, MissingShapesLeaveThePartsWithoutContacts)
{
    DataFolder data(false);
    Bike *b = bike_create("av250(2009)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    Shape *s[7];
    shape_fields(b, s);
    for (Shape *shape : s)
        EXPECT_EQ(shape, nullptr);
    bike_destroy(b);
}

// Takes x, y, z in frame coordinates and compares p with the same point in world coordinates, so
// the check holds for any pose of the bike.
void foot_in_frame(const Bike *b, const float p[3], double x, double y, double z)
{
    dVector3 w;
    dBodyGetRelPointPos(b->bodies[BODY_FRAME], x, y, z, w);
    EXPECT_NEAR(p[0], w[0], 1e-4);
    EXPECT_NEAR(p[1], w[1], 1e-4);
    EXPECT_NEAR(p[2], w[2], 1e-4);
}

TEST_F(BikeInstance, FeetStandOnThePegsRiseAfterACrashAndFollowTheFallenPoints)
{
    Bike *b = bike_create("av250(2009)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    const BikeDef &d = b->def;
    // Turned and moved away from the origin so that frame and world coordinates differ; a foot
    // returned in the wrong system would fail.
    bike_rotate(b, 0, 1, 0, 1.0f);
    bike_translate(b, 40, 3, 70);
    // The weights start at -1, so the zeros expected below must have been written by the call.
    float left[3], right[3], lw = -1, rw = -1;
    bike_foot_points(b, left, &lw, right, &rw);
    foot_in_frame(b, left, d.pegs[0][0], d.pegs[0][1], d.pegs[0][2]);
    foot_in_frame(b, right, d.pegs[1][0], d.pegs[1][1], d.pegs[1][2]);
    EXPECT_EQ(lw, 0);
    EXPECT_EQ(rw, 0);

    // 64 ticks into the crash timer the feet are up and back, not yet apart, and only 1/128 of
    // the way to the fallen points.
    b->crash_timer = 64;
    // With the fallen points at the world origin, blending towards them simply scales the raised
    // foot.
    for (int k = 0; k < 3; k++) {
        b->left_foot_pos[k] = 0;
        b->right_foot_pos[k] = 0;
    }
    bike_foot_points(b, left, &lw, right, nullptr);
    float up[3];
    dVector3 w;
    // The raised foot is the peg moved 1.75 ft up and 2/3 ft back in the frame's own axes, so it
    // turns with the bike.
    dBodyGetRelPointPos(b->bodies[BODY_FRAME], d.pegs[0][0], d.pegs[0][1] + 1.75,
                        d.pegs[0][2] + 2.0 / 3.0, w);
    for (int k = 0; k < 3; k++)
        up[k] = (float)w[k];
    // A coordinate of 70 becomes 69.453, over half a foot less, so a missing blend would be far
    // outside the tolerance.
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(left[k], up[k] * (127.0f / 128), 1e-4) << k;
    EXPECT_EQ(lw, 1);

    // Just crashed, the feet are exactly at the fallen points.
    b->crash_timer = BIKE_CRASH_TICKS;
    // Six different values, so swapped feet or axes would show.
    float fallen_l[3] = {1, 2, 3}, fallen_r[3] = {4, 5, 6};
    for (int k = 0; k < 3; k++) {
        b->left_foot_pos[k] = fallen_l[k];
        b->right_foot_pos[k] = fallen_r[k];
    }
    bike_foot_points(b, left, nullptr, right, &rw);
    for (int k = 0; k < 3; k++) {
        EXPECT_FLOAT_EQ(left[k], fallen_l[k]);
        EXPECT_FLOAT_EQ(right[k], fallen_r[k]);
    }
    EXPECT_EQ(rw, 1);
    bike_destroy(b);
}

TEST_F(BikeInstance, AStandingUprightBikeDabsBothFeetBesideTheHips)
{
    Bike *b = bike_create("av250(2009)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    const BikeDef &d = b->def;
    b->dab_level = 1;
    float left[3], right[3], lw, rw;
    bike_foot_points(b, left, &lw, right, &rw);
    EXPECT_EQ(lw, 1);
    EXPECT_EQ(rw, 1);
    // Upright and still: no reach forward, out by half the hip spacing, just above the ground.
    float spacing = d.hips[1][0] - d.hips[0][0];
    // The bike is unrotated, so the rider's position plus the local hip gives the world point.
    // Hips at -0.3 and 0.3 would have a spacing of 0.6 and put the feet at -0.6 and 0.6.
    EXPECT_NEAR(left[0], d.rider_position[0] + d.hips[0][0] - spacing / 2, 1e-5);
    EXPECT_NEAR(right[0], d.rider_position[0] + d.hips[1][0] + spacing / 2, 1e-5);
    EXPECT_NEAR(left[2], d.rider_position[2] + d.hips[0][2], 1e-5);
    EXPECT_FLOAT_EQ(left[1], 0.125f);
    EXPECT_FLOAT_EQ(right[1], 0.125f);

    // Half out, the foot is half way from the peg to the ground spot.
    b->dab_level = 0.5f;
    float half[3], peg[3];
    bike_foot_points(b, half, &lw, right, &rw);
    // Level 0 gives the plain peg position, the other end of the blend. left still holds the full
    // dab from above, so the midpoint can be checked without repeating the formula.
    b->dab_level = 0;
    bike_foot_points(b, peg, nullptr, right, nullptr);
    EXPECT_EQ(lw, 0.5f);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(half[k], (peg[k] + left[k]) / 2, 1e-5);

    // Leaning hard left, only the left foot goes down.
    bike_rotate(b, 0, 0, 1, 0.5f);
    // The level was left at 0 by the peg query and has to be raised again before the lean is
    // tested.
    b->dab_level = 1;
    bike_foot_points(b, left, &lw, right, &rw);
    EXPECT_EQ(lw, 1);
    EXPECT_EQ(rw, 0);
    EXPECT_FLOAT_EQ(left[1], 0.125f);
    bike_destroy(b);
}

TEST_F(BikeInstance, ADabbingFootReachesForwardOntoTheGround)
{
    // Ground rising half a foot per foot along +x, three samples 64 ft apart each way.
    float heights[9];
    // The heights are stored row by row with x running fastest. The columns are 0, 32 and 64 ft
    // high at x = 0, 64 and 128, and the rows are alike, so z has no effect.
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 3; i++)
            heights[j * 3 + i] = 32.0f * i;
    // The terrain only borrows this local array, so it must be detached before the test returns.
    terrain->heights = heights;
    terrain->samples = 3;
    terrain->spacing = 64;

    Bike *b = bike_create("av250(2009)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    const BikeDef &d = b->def;
    bike_rotate(b, 0, 0, 1, (float)(M_PI / 4)); // leaning left: the left foot reaches out
    // The ground is 30 ft high at x = 60, so a height of 40 keeps the bike above the slope and
    // well inside the sampled square.
    bike_translate(b, 60, 40, 50);
    for (int i = 0; i < BIKE_BODIES; i++)
        dBodySetLinearVel(b->bodies[i], 0, 0, -BIKE_DAB_SPEED); // full speed ahead
    b->dab_level = 1;
    float left[3], right[3], lw, rw;
    bike_foot_points(b, left, &lw, right, &rw);
    EXPECT_EQ(lw, 1);
    EXPECT_EQ(rw, 0);
    // At 45 degrees of lean and dab speed the reach is the whole 2.5 ft forward, and the foot
    // stands beside its hip with no spread.
    dVector3 hip;
    // Read from the rider's body after the lean and the move, so the expected foot position
    // follows the hip's real place in the world.
    dBodyGetRelPointPos(b->bodies[BODY_RIDER], d.hips[0][0], d.hips[0][1], d.hips[0][2], hip);
    EXPECT_NEAR(left[0], hip[0], 1e-4);
    EXPECT_NEAR(left[2], hip[2] - 2.5, 1e-4);
    // The height is taken under the foot, not under the bike: a foot at x = 58 would stand at
    // 29.125.
    EXPECT_NEAR(left[1], 0.5 * left[0] + 0.125, 1e-4);
    bike_destroy(b);
    // Detaches the terrain from the local array. A fatal assertion added above would return early
    // and skip this, leaving a dangling pointer.
    terrain->heights = nullptr;
}

} // namespace
