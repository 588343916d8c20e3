// The drivetrain: automatic shifting, the engine, the clutch and the brakes, once per tick.
//
// The engine is one rotating inertia that this module integrates itself; the physics library only
// sees the torques the clutch puts on the rear wheel and, in reaction, on the frame. The clutch
// is a stiff torsional spring with a damper between the crankshaft and the rear axle. Its engine
// end is the phase clutch_windup, which follows the crankshaft through the overall ratio N; the
// spring's deflection is that phase minus the rear axle hinge angle. When the deflection exceeds
// what the lever allows (c x pi/4) the engine end is dragged along, which is the clutch slipping.
// Below auto_clutch_rpm + 2000 rpm an automatic clutch opens the coupling so the engine cannot
// stall, except while the wheel drives the engine (engine braking, push starting).
//
// Brakes are the axle hinges' motors with a target speed of 0: they hold each wheel against its
// fork or swingarm with at most the brake torque. There is no rev limiter: the torque tables fall
// below zero at high engine speed.
#include "bike/bike_engine.h"

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "services/util/math_util.h"
#include "services/util/sim_clock.h"
#include "services/util/sim_constants.h"

#include <math.h>

static const float RAD_PER_SEC_TO_RPM = 9.549296585513721f;
static const float TICK = (float)PHYSICS_TICK;

// Sliding in the drivetrain's sense: on the ground with the contact point moving faster than
// 2 ft/s.
static bool wheel_slides(const WheelContact *c)
{
    const float *v = c->velocity;
    return c->depth > 0 && v[0] * v[0] + v[1] * v[1] + v[2] * v[2] > 4;
}

static int stop_wheelies_bits(const Bike *b)
{
    return (b->flags & BIKE_STOP_WHEELIES) >> BIKE_STOP_WHEELIES_SHIFT;
}

// The engine end of the clutch is kept within one turn. A physics blow-up can make the phase
// huge or not a number, where whole turns change nothing any more, so the loop is bounded and
// a phase that is not finite starts again from 0.
static float wrap_phase(float a)
{
    if (!isfinite(a))
        return 0;
    for (int i = 0; i < 64 && a > PI; i++)
        a -= 2 * PI;
    for (int i = 0; i < 64 && a < -PI; i++)
        a += 2 * PI;
    if (a > PI || a < -PI)
        a = remainderf(a, 2 * PI);
    return a;
}

static float overall_ratio(const Bike *b)
{
    return b->def.gear_ratios[b->gear] * b->def.primary_ratio * b->final_drive;
}

float bike_engine_rpm(const Bike *b)
{
    return b->engine_speed * RAD_PER_SEC_TO_RPM;
}

float bike_engine_torque(const Bike *b)
{
    float t = bikedef_torque(&b->def, b->engine_speed, b->throttle);
    if (t < 0 || !(stop_wheelies_bits(b) & STOP_WHEELIES_THROTTLE))
        return t;
    if (b->front_contact.depth > 0 || !(b->rear_contact.depth > 0))
        return t;
    // Nose rising (or falling slower than 1/32 rad/s): no drive while the front wheel is up.
    dVector3 w;
    const dReal *avel = dBodyGetAngularVel(b->bodies[BODY_FRAME]);
    dBodyVectorFromWorld(b->bodies[BODY_FRAME], avel[0], avel[1], avel[2], w);
    return w[0] > -1.0 / 32 ? 0 : t;
}

static void auto_shift(Bike *b, float omega)
{
    if (!(b->flags & BIKE_AUTO_SHIFT) || (current_tick & 31) != 0 || wheel_slides(&b->rear_contact))
        return;
    if (!(dJointGetHingeAngle(b->joints[JOINT_SWINGARM]) < -0.01))
        return;
    float r = b->def.gear_ratios[b->gear] * b->def.primary_ratio * b->final_drive * omega *
              9.549296f;
    if (r < b->def.downshift_rpm)
        bike_set_gear(b, b->gear - 1);
    else if (r > b->def.upshift_rpm)
        bike_set_gear(b, b->gear + 1);
}

static void set_brake(dJointID axle, float torque)
{
    dJointSetHingeParam(axle, dParamVel, 0);
    dJointSetHingeParam(axle, dParamFMax, torque);
}

void bike_engine_step(Bike *b)
{
    dJointID rear_axle = b->joints[JOINT_REAR_AXLE];
    float omega = (float)dJointGetHingeAngleRate(rear_axle);
    auto_shift(b, omega);

    float torque = bike_engine_torque(b);

    float theta = (float)dJointGetHingeAngle(rear_axle);
    float e = b->clutch_windup - theta;
    if (e > PI)
        e -= 2 * PI;
    else if (e < -PI)
        e += 2 * PI;
    float rpm = bike_engine_rpm(b);
    float c = b->clutch;
    if (rpm <= b->auto_clutch_rpm + 2000)
        c = fminf(b->clutch, clampf((rpm - b->auto_clutch_rpm) / 2000, 0, 1));
    float n = overall_ratio(b);
    float tau = (b->engine_speed - n * omega) * 0.75f + 7500 * e;
    if (tau < 0)
        c = b->clutch;
    float slip = c * PI / 4;
    if (e > slip)
        b->clutch_windup = theta + slip;
    else if (e < -slip)
        b->clutch_windup = theta - slip;
    float coupled = c * c * tau;

    dBodyAddRelTorque(b->bodies[BODY_REAR_WHEEL], -coupled, 0, 0);
    dBodyAddRelTorque(b->bodies[BODY_FRAME], coupled, 0, 0);

    b->engine_speed += TICK * (torque - coupled / n) / b->engine_inertia;
    b->clutch_windup = wrap_phase(b->clutch_windup + TICK * b->engine_speed / n);

    float front = b->front_brake_torque * b->front_brake;
    if ((b->flags & BIKE_FRONT_ANTILOCK) && wheel_slides(&b->front_contact))
        front = 0;
    if ((stop_wheelies_bits(b) & STOP_WHEELIES_FRONT) && b->front_contact.depth > 0 &&
        !(b->rear_contact.depth > 0))
        front = 0;
    set_brake(b->joints[JOINT_FRONT_AXLE], front);

    float rear = b->rear_brake_torque * b->rear_brake;
    if ((b->flags & BIKE_REAR_ANTILOCK) && wheel_slides(&b->rear_contact))
        rear = 0;
    set_brake(rear_axle, rear);
}
