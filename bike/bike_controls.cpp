// The bike's controls and setup: every value from outside is clamped here, so the dynamics can
// rely on the ranges of the Bike's fields. NaN (a broken analog axis, say) is taken as 0 before
// clamping, so no setter ever stores one.
#include "bike/bike_controls.h"

#include "bike/bike.h"
#include "services/settings/settings.h"

#include <math.h>

// Values from outside reach the Bike through the setters here, which limit each one to its field's
// range. Settings take a two-step path: bike_options_from_settings copies them in the player's
// units, and bike_apply_options converts those units and passes them to the setters. After a crash
// throttle, dab, back-up and lean are held at 0, while brakes, clutch and steering still respond.
// Flag setters and getters share one byte in the Bike. Two helpers work on ODE bodies directly,
// measuring lean and pushing a body towards a velocity.
static float clamp_value(float x, float lo, float hi)
{
    // NaN fails both comparisons below and would be returned unchanged. As 0 it is still clamped,
    // so a range of 1 to 10 turns it into 1.
    if (isnan(x))
        x = 0;
    return x < lo ? lo : x > hi ? hi : x;
}

// True for as long as the timer runs, not just on the tick of the crash.
static bool crashed(const Bike *b)
{
    return b->crash_timer > 0;
}

// During a crash a 0 is stored, not just the input ignored, so a throttle held open at the moment
// of the fall is closed by the next call.
void bike_set_throttle(Bike *b, float x)
{
    b->throttle = crashed(b) ? 0 : clamp_value(x, 0, 1);
}

// 1 is engaged, so a NaN leaves the clutch disengaged.
void bike_set_clutch(Bike *b, float x)
{
    b->clutch = clamp_value(x, 0, 1);
}

void bike_set_front_brake(Bike *b, float x)
{
    b->front_brake = clamp_value(x, 0, 1);
}

void bike_set_rear_brake(Bike *b, float x)
{
    b->rear_brake = clamp_value(x, 0, 1);
}

// +1 is full left. A NaN steers straight ahead.
void bike_set_steer(Bike *b, float x)
{
    b->steer = clamp_value(x, -1, 1);
}

void bike_set_dab(Bike *b, float x)
{
    b->dab = crashed(b) ? 0 : clamp_value(x, 0, 1);
}

void bike_set_back_up(Bike *b, float x)
{
    b->back_up = crashed(b) ? 0 : clamp_value(x, 0, 1);
}

// -1 is fully forward. During a crash the rider is put at neutral, 0.
void bike_set_lean(Bike *b, float x)
{
    b->lean = crashed(b) ? 0 : clamp_value(x, -1, 1);
}

// A ratio of 0 or less ends the gear list, so the gear comes down to the last real one.
static int usable_gear(const Bike *b, int gear)
{
    gear = gear < 0 ? 0 : gear > BIKE_GEARS - 1 ? BIKE_GEARS - 1 : gear;
    // Written as a negated test so that a NaN ratio is skipped too. If the ratio at index 5 is 0,
    // a request for 5 gives 4. Gear 0 is accepted whatever its ratio, which ends the loop.
    while (gear > 0 && !(b->def.gear_ratios[gear] > 0))
        gear--;
    return gear;
}

// Shifts on a change of input, so a held button gives one shift. The calls 1, 1, 0, 1 shift up
// twice; the 0 between them is what arms the second. Going straight from 1 to -1 also counts as a
// change.
void bike_shift(Bike *b, int direction)
{
    if (crashed(b) || direction == b->last_shift_input || direction < -1 || direction > 1)
        return;
    // Recorded even when the gear is already the last one, so holding the button there does not
    // retry each tick. A direction of 0 is recorded and leaves the gear as it is.
    b->last_shift_input = direction;
    b->gear = usable_gear(b, b->gear + direction);
}

// Skips the crash test and the held-button test of bike_shift, and leaves last_shift_input
// untouched.
void bike_set_gear(Bike *b, int gear)
{
    b->gear = usable_gear(b, gear);
}

void bike_set_leveling(Bike *b, float x)
{
    b->leveling = clamp_value(x, 0, 200);
}

void bike_set_roll_damping(Bike *b, float x)
{
    b->roll_damping = clamp_value(x, 0, 200);
}

// Takes radians; bike_apply_options converts from degrees.
void bike_set_roll_limit_angle(Bike *b, float radians)
{
    b->roll_limit_angle = clamp_value(radians, 0, (float)M_PI);
}

void bike_set_roll_limit_factor(Bike *b, float x)
{
    b->roll_limit_factor = clamp_value(x, 0, 64);
}

void bike_set_steering_damping(Bike *b, float x)
{
    b->steering_damping = clamp_value(x, 0, 100);
}

void bike_set_steering_strength(Bike *b, float x)
{
    b->steering_strength = clamp_value(x, 0, 200);
}

void bike_set_max_steering_force(Bike *b, float x)
{
    b->max_steering_force = clamp_value(x, 0, 1000);
}

void bike_set_direct_steering(Bike *b, float x)
{
    b->direct_steering = clamp_value(x, 0, 1);
}

void bike_set_slow_damping_speed(Bike *b, float x)
{
    b->slow_damping_speed = clamp_value(x, 0, 100);
}

// The lower bound is 1, so this factor can never weaken the damping it multiplies into less than
// its base.
void bike_set_slow_damping_factor(Bike *b, float x)
{
    b->slow_damping_factor = clamp_value(x, 1, 10);
}

void bike_set_land_damping_falloff(Bike *b, float x)
{
    b->land_damping_falloff = clamp_value(x, 0, 1);
}

// Kept at 1 or more, in line with land_damping, which starts at 1.
void bike_set_land_damping_factor(Bike *b, float x)
{
    b->land_damping_factor = clamp_value(x, 1, 3);
}

void bike_set_auto_clutch_rpm(Bike *b, float rpm)
{
    b->auto_clutch_rpm = clamp_value(rpm, 0, 5000);
}

void bike_set_front_brake_torque(Bike *b, float x)
{
    b->front_brake_torque = clamp_value(x, 0, 500);
}

void bike_set_rear_brake_torque(Bike *b, float x)
{
    b->rear_brake_torque = clamp_value(x, 0, 500);
}

// The range works out as 16 to 30 ft/s, which keeps the limit at least 1 ft/s above
// BIKE_DAB_SPEED.
void bike_set_max_dab_speed(Bike *b, float feet_per_second)
{
    b->max_dab_speed = clamp_value(feet_per_second, BIKE_DAB_SPEED + 1, BIKE_DAB_SPEED + 15);
}

// fmaxf drops a NaN argument, so without the test a NaN adjustment would give 3 teeth instead of
// the unadjusted count. The floor of 3 keeps the divisor in bike_set_sprockets above 0.
static float teeth(float sprocket, float adjust)
{
    if (isnan(adjust))
        adjust = 0;
    return fmaxf(sprocket + adjust, 3);
}

// Starts from the definition's teeth each time, so repeated calls do not add up. With 12 front and
// 48 rear teeth, a front adjustment of +1 changes the ratio from 4 to 48 / 13 = 3.69.
void bike_set_sprockets(Bike *b, float front_adjust, float rear_adjust)
{
    b->final_drive = teeth(b->def.rear_sprocket, rear_adjust) /
                     teeth(b->def.front_sprocket, front_adjust);
}

// A fraction of 0.25 between 40 and 60 gives 45. Fractions outside 0 to 1 stop at the ends, and
// NaN gives lo.
static float in_range(float lo, float hi, float fraction)
{
    return lo + clamp_value(fraction, 0, 1) * (hi - lo);
}

// Compression and rebound are multipliers from 0 to 2 on the definition's damping, with 1 as its
// own value. Spring, preload and oil level are fractions of the range the definition allows.
void bike_set_fork(Bike *b, float compression, float rebound, float spring, float preload,
                   float oil_level)
{
    const BikeDef *d = &b->def;
    b->fork_compression_damping = d->fork_compression * clamp_value(compression, 0, 2);
    b->fork_rebound_damping = d->fork_rebound * clamp_value(rebound, 0, 2);
    b->fork_spring_rate = in_range(d->fork_spring_min, d->fork_spring_max, spring);
    b->fork_preload = in_range(d->fork_preload_min, d->fork_preload_max, preload);
    b->fork_oil_level = in_range(d->fork_oil_min, d->fork_oil_max, oil_level);
}

// Takes its arguments in the same form as bike_set_fork; there is no oil level here.
void bike_set_shock(Bike *b, float compression, float rebound, float spring, float preload)
{
    const BikeDef *d = &b->def;
    b->shock_compression_damping = d->shock_compression * clamp_value(compression, 0, 2);
    b->shock_rebound_damping = d->shock_rebound * clamp_value(rebound, 0, 2);
    b->shock_spring_rate = in_range(d->shock_spring_min, d->shock_spring_max, spring);
    b->shock_preload = in_range(d->shock_preload_min, d->shock_preload_max, preload);
}

void bike_set_rider_springs(Bike *b, float vertical, float forward)
{
    b->rider_vertical_spring = clamp_value(vertical, 0, 1);
    b->rider_forward_spring = clamp_value(forward, 0, 1);
}

void bike_set_rider_damping(Bike *b, float vertical, float forward)
{
    b->rider_vertical_damping = clamp_value(vertical, 0, 1);
    b->rider_forward_damping = clamp_value(forward, 0, 1);
}

// Just the lowest bit of on counts, so 1 sets the flag and 2 clears it. The other flags keep their
// state.
static void set_flag(Bike *b, int bit, int on)
{
    b->flags = (uint8_t)((b->flags & ~bit) | ((on & 1) ? bit : 0));
}

void bike_set_air_steering(Bike *b, int on)
{
    set_flag(b, BIKE_AIR_STEERING, on);
}

// The mode takes up two bits, so both are cleared before the new value goes in; otherwise changing
// from 1 to 2 would leave 3. Mode 2 is stored as 4.
void bike_set_stop_wheelies(Bike *b, int mode)
{
    b->flags = (uint8_t)((b->flags & ~BIKE_STOP_WHEELIES) |
                         ((mode & 3) << BIKE_STOP_WHEELIES_SHIFT));
}

void bike_set_front_antilock(Bike *b, int on)
{
    set_flag(b, BIKE_FRONT_ANTILOCK, on);
}

void bike_set_rear_antilock(Bike *b, int on)
{
    set_flag(b, BIKE_REAR_ANTILOCK, on);
}

void bike_set_auto_shift(Bike *b, int on)
{
    set_flag(b, BIKE_AUTO_SHIFT, on);
}

void bike_set_auto_dab(Bike *b, int on)
{
    set_flag(b, BIKE_AUTO_DAB, on);
}

void bike_set_arcade(Bike *b, int on)
{
    set_flag(b, BIKE_ARCADE, on);
}

// By the "Stop Wheelies" choice: "No", "Yes", "Front Only".
static const int stop_wheelies_modes[3] = {STOP_WHEELIES_NONE, STOP_WHEELIES_BOTH,
                                           STOP_WHEELIES_FRONT};

// Each option passes through a setter, so values outside the ranges are limited there. Casts and
// unit conversions happen here. The bike's bodies must exist, because the last call changes their
// masses.
void bike_apply_options(Bike *b, const BikeOptions *o)
{
    bike_set_leveling(b, (float)o->leveling);
    bike_set_roll_damping(b, (float)o->roll_damping);
    // Degrees to radians: 45 becomes 0.785.
    bike_set_roll_limit_angle(b, (float)(o->roll_limit_angle * 0.017453292519943295));
    bike_set_roll_limit_factor(b, (float)o->roll_limit_factor);
    bike_set_steering_damping(b, (float)o->steering_damping);
    bike_set_steering_strength(b, (float)o->steering_strength);
    bike_set_max_steering_force(b, (float)o->max_steering_force);
    // no_arcade wins over the player's own choice.
    bike_set_arcade(b, o->no_arcade ? 0 : o->arcade);
    // These two options carry the antilock choice, not a braking force; the torques are set
    // further down.
    bike_set_front_antilock(b, o->front_brake);
    bike_set_rear_antilock(b, o->rear_brake);
    // The choice is an index into the table above, not a mode: 1, "Yes", becomes
    // STOP_WHEELIES_BOTH, which is 3. An index outside the table counts as "No".
    int mode = o->stop_wheelies >= 0 && o->stop_wheelies < 3 ? o->stop_wheelies : 0;
    bike_set_stop_wheelies(b, stop_wheelies_modes[mode]);
    bike_set_auto_shift(b, o->auto_shift);
    bike_set_auto_dab(b, o->auto_dab);
    bike_set_direct_steering(b, (float)o->direct_steering);
    bike_set_slow_damping_speed(b, (float)o->slow_damping_speed);
    bike_set_slow_damping_factor(b, (float)o->slow_damping_factor);
    bike_set_land_damping_falloff(b, (float)o->land_damping_falloff);
    bike_set_land_damping_factor(b, (float)o->land_damping_factor);
    bike_set_auto_clutch_rpm(b, (float)o->auto_clutch_rpms);
    bike_set_front_brake_torque(b, (float)o->brake_torque);
    bike_set_rear_brake_torque(b, (float)o->rear_brake_torque);
    // Miles per hour to feet per second: 15 mph is 22 ft/s. The setter's limit of 30 ft/s is
    // reached at about 20.5 mph.
    bike_set_max_dab_speed(b, (float)(o->max_dab_speed * 1.4666666666666666));
    bike_set_sprockets(b, (float)o->front_sprocket_adjustment, (float)o->rear_sprocket_adjustment);
    // Damping adjustments are percentages around a middle of 50: 0 gives 0.5 times the
    // definition's damping, 50 gives 1 and 100 gives 1.5. The others map 0 to 100 onto the whole
    // range from minimum to maximum.
    bike_set_fork(b, (float)(o->fork_compression_adjustment * 0.01 + 0.5),
                  (float)(o->fork_rebound_adjustment * 0.01 + 0.5),
                  (float)(o->fork_spring_rate_adjustment * 0.01),
                  (float)(o->fork_preload_adjustment * 0.01),
                  (float)(o->fork_oil_level_adjustment * 0.01));
    bike_set_shock(b, (float)(o->shock_compression_adjustment * 0.01 + 0.5),
                   (float)(o->shock_rebound_adjustment * 0.01 + 0.5),
                   (float)(o->shock_spring_rate_adjustment * 0.01),
                   (float)(o->shock_preload_adjustment * 0.01));
    // Percentages to fractions: 50 gives 0.5, the value bike_setup_defaults starts with.
    bike_set_rider_springs(b, (float)(o->rider_yspring * 0.01), (float)(o->rider_zspring * 0.01));
    bike_set_rider_damping(b, (float)(o->rider_ydamping * 0.01), (float)(o->rider_zdamping * 0.01));
    bike_set_rider_mass_distribution(b, (float)o->rider_mass_distribution);
}

dBodyID bike_frame_body(const Bike *b)
{
    return b->bodies[BODY_FRAME];
}

dBodyID bike_rider_body(const Bike *b)
{
    return b->bodies[BODY_RIDER];
}

float bike_throttle(const Bike *b)
{
    return b->throttle;
}

float bike_clutch(const Bike *b)
{
    return b->clutch;
}

// Counted from 0, so first gear reads 0.
int bike_gear(const Bike *b)
{
    return b->gear;
}

// The string lives inside the Bike and is gone once the bike is destroyed.
const char *bike_name(const Bike *b)
{
    return b->def.name;
}

const char *bike_number(const Bike *b)
{
    return b->number;
}

// Returns null when the bike has no such texture, so callers of the skin getters must be ready for
// null.
static const char *skin_name(TextureId texture)
{
    return texture ? tex_name(texture) : nullptr;
}

const char *bike_skin(const Bike *b)
{
    return skin_name(b->bike_texture);
}

const char *bike_wheels_skin(const Bike *b)
{
    return skin_name(b->wheels_texture);
}

const char *bike_rider_body_skin(const Bike *b)
{
    return skin_name(b->body_texture);
}

const char *bike_rider_head_skin(const Bike *b)
{
    return skin_name(b->head_texture);
}

int bike_is_two_stroke(const Bike *b)
{
    return b->def.two_stroke;
}

// Once the bike has finished, a mishap is no longer reported, though the field keeps its value.
int bike_has_mishap(const Bike *b)
{
    return b->mishap != 0 && b->finished == 0;
}

// Projects the velocity on the frame's forward direction, its negative z axis, so sideways sliding
// does not count and rolling backwards reads negative. The factor turns ft/s into mph: 22 ft/s
// reads 15.
float bike_speed_mph(const Bike *b)
{
    dBodyID frame = b->bodies[BODY_FRAME];
    const dReal *r = dBodyGetRotation(frame);
    const dReal *v = dBodyGetLinearVel(frame);
    return (float)(-(v[0] * r[2] + v[1] * r[6] + v[2] * r[10]) * 0.6818181818181819);
}

float bike_rev_limit(const Bike *b)
{
    return b->def.rev_limit_rpm;
}

int bike_air_steering(const Bike *b)
{
    return (b->flags & BIKE_AIR_STEERING) != 0;
}

// Returns the StopWheeliesMode, not the option's index: "Yes" reads 3 here although its option is
// 1.
int bike_stop_wheelies(const Bike *b)
{
    return (b->flags & BIKE_STOP_WHEELIES) >> BIKE_STOP_WHEELIES_SHIFT;
}

int bike_front_antilock(const Bike *b)
{
    return (b->flags & BIKE_FRONT_ANTILOCK) != 0;
}

int bike_rear_antilock(const Bike *b)
{
    return (b->flags & BIKE_REAR_ANTILOCK) != 0;
}

int bike_auto_shift(const Bike *b)
{
    return (b->flags & BIKE_AUTO_SHIFT) != 0;
}

int bike_auto_dab(const Bike *b)
{
    return (b->flags & BIKE_AUTO_DAB) != 0;
}

int bike_arcade(const Bike *b)
{
    return (b->flags & BIKE_ARCADE) != 0;
}

float bike_direct_steering(const Bike *b)
{
    return b->direct_steering;
}

float bike_slow_damping_speed(const Bike *b)
{
    return b->slow_damping_speed;
}

float bike_slow_damping_factor(const Bike *b)
{
    return b->slow_damping_factor;
}

float bike_leveling(const Bike *b)
{
    return b->leveling;
}

float bike_max_steering_force(const Bike *b)
{
    return b->max_steering_force;
}

float bike_roll_damping(const Bike *b)
{
    return b->roll_damping;
}

float bike_roll_limit_angle(const Bike *b)
{
    return b->roll_limit_angle;
}

float bike_roll_limit_factor(const Bike *b)
{
    return b->roll_limit_factor;
}

float bike_steering_damping(const Bike *b)
{
    return b->steering_damping;
}

float bike_steering_strength(const Bike *b)
{
    return b->steering_strength;
}

// Returns the roll in radians about the body's horizontal heading, 0 when upright, positive to the
// left and negative to the right, within a quarter turn each way. Pitch does not change the
// heading used, since the forward vector is flattened to the ground plane first.
float bike_body_lean(dBodyID body)
{
    const dReal *p = dBodyGetPosition(body);
    dVector3 up, ahead;
    // Subtracting the body's position from these two points leaves its up and forward directions
    // in world axes.
    dBodyGetRelPointPos(body, 0, 1, 0, up);
    dBodyGetRelPointPos(body, 0, 0, -1, ahead);
    double ux = up[0] - p[0], uz = up[2] - p[2];
    double fx = ahead[0] - p[0], fz = ahead[2] - p[2];
    double length = sqrt(fx * fx + fz * fz);
    // Pointing straight up or down there is no heading to roll about.
    if (!(length > 1e-9))
        return 0;
    fx /= length;
    fz /= length;
    // This is how far the up vector points to the right of the heading. Heading along -z and
    // tipped 30 degrees right, c is 0.5; acos gives 60 degrees, and taking off 90 leaves -30.
    double c = uz * fx - ux * fz;
    // Rounding can carry c just past 1, where acos would return NaN.
    c = c < -1 ? -1 : c > 1 ? 1 : c;
    return (float)(acos(c) - M_PI / 2);
}

// Pushes the body towards the given velocity for the coming world step; ODE clears forces after
// each step, so a lasting effect needs a call per tick. The vertical difference counts towards the
// size, but the push itself is horizontal.
void bike_match_velocity(dBodyID body, float max_force, const float velocity[3])
{
    const dReal *v = dBodyGetLinearVel(body);
    double dx = v[0] - velocity[0], dy = v[1] - velocity[1], dz = v[2] - velocity[2];
    double size = sqrt(dx * dx + dy * dy + dz * dz);
    // Differences below 0.25 ft/s are left alone, which avoids jitter near the target and also
    // keeps the division by size below away from 0.
    if (size < 0.25)
        return;
    // The push rises in a straight line from 0 at 0.25 ft/s to full at 1.5 ft/s. A difference of
    // 0.875 ft/s gives half of max_force.
    double push = (size - 0.25) * 0.8;
    push = push > 1 ? 1 : push;
    double k = -max_force * push / size;
    dBodyAddForce(body, k * dx, 0, k * dz);
}

// Sliders are read by value and choices by index. Nothing is converted or limited at this point:
// angles stay in degrees, the dab speed in mph and the adjustments in percent, as
// bike_apply_options expects them.
void bike_options_from_settings(BikeOptions *o)
{
    const Settings &s = settings;
    o->leveling = s.leveling.value;
    o->roll_damping = s.roll_damping.value;
    o->roll_limit_angle = s.roll_limit_angle.value;
    o->roll_limit_factor = s.roll_limit_factor.value;
    o->steering_damping = s.steering_damping.value;
    o->steering_strength = s.steering_strength.value;
    o->max_steering_force = s.max_steering_force.value;
    o->arcade = s.arcade.index;
    o->front_brake = s.front_brake.index;
    o->rear_brake = s.rear_brake.index;
    o->stop_wheelies = s.stop_wheelies.index;
    o->auto_shift = s.auto_shift.index;
    o->auto_dab = s.auto_dab.index;
    o->direct_steering = s.direct_steering.value;
    o->slow_damping_speed = s.slow_damping_speed.value;
    o->slow_damping_factor = s.slow_damping_factor.value;
    o->land_damping_falloff = s.land_damping_falloff.value;
    o->land_damping_factor = s.land_damping_factor.value;
    o->auto_clutch_rpms = s.auto_clutch_rpms.value;
    o->brake_torque = s.brake_torque.value;
    o->rear_brake_torque = s.rear_brake_torque.value;
    o->max_dab_speed = s.max_dab_speed.value;
    o->front_sprocket_adjustment = s.front_sprocket_adjustment.value;
    o->rear_sprocket_adjustment = s.rear_sprocket_adjustment.value;
    o->fork_compression_adjustment = s.fork_compression_adjustment.value;
    o->fork_rebound_adjustment = s.fork_rebound_adjustment.value;
    o->fork_spring_rate_adjustment = s.fork_spring_rate_adjustment.value;
    o->fork_preload_adjustment = s.fork_preload_adjustment.value;
    o->fork_oil_level_adjustment = s.fork_oil_level_adjustment.value;
    o->shock_compression_adjustment = s.shock_compression_adjustment.value;
    o->shock_rebound_adjustment = s.shock_rebound_adjustment.value;
    o->shock_spring_rate_adjustment = s.shock_spring_rate_adjustment.value;
    o->shock_preload_adjustment = s.shock_preload_adjustment.value;
    o->rider_yspring = s.rider_yspring.value;
    o->rider_zspring = s.rider_zspring.value;
    o->rider_ydamping = s.rider_ydamping.value;
    o->rider_zdamping = s.rider_zdamping.value;
    o->rider_mass_distribution = s.rider_mass_distribution.value;
    o->no_arcade = 0; // the server's rule arrives with the network client
}
