// The bike's setters, getters, setup options and body functions on a real ODE world.
#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "tests/bike/bike_world.h"

#include <gtest/gtest.h>

#include <math.h>

namespace {

// Runs one bike through its setters, getters, option loader and body helpers, and reads the
// results from the Bike's fields or straight from its ODE bodies. Each test starts with a newly
// created bike, and no test body steps the world, so what is checked is the direct effect of a
// call. Range tables pair a setter with the field it writes and go through expect_range. The
// option tests start from setup_defaults, change a few entries, hand them to bike_apply_options
// and look at the fields in the bike's own units.
class BikeControls : public BikeWorld {
protected:
    void SetUp() override
    {
        // The base builds the world first, because the bike's bodies are created in it.
        BikeWorld::SetUp();
        bike = bike_create("av250(2009)", 0, "5", nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override
    {
        // Destroying an ODE world also destroys the bodies in it, so the bike has to go first.
        bike_destroy(bike);
        BikeWorld::TearDown();
    }
    Bike *bike = nullptr;
};

// NaN is unequal to everything, itself included, so a setter that let one through would fail the
// EXPECT_EQ on its field.
const float NaN = nanf("");
const float INF = INFINITY;

// One table row: a setter and the field it writes, as a pointer to member, so a single loop can
// serve all setters of this signature. The setters that also refuse input during a crash are
// marked in the last column, which expect_range does not read.
struct Range {
    const char *name;
    void (*set)(Bike *, float);
    float Bike::*field;
    float lo, hi;
    float nan_gives;     // NaN counts as 0, then the clamp
    bool zero_if_crashed;
};

void expect_range(Bike *b, const Range &r)
{
    SCOPED_TRACE(r.name);
    // Steering, from -1 to 1, has its middle at 0; leveling, from 0 to 200, has it at 100 and must
    // keep that value unchanged.
    float mid = (r.lo + r.hi) / 2;
    // Inputs and expected results pair up by index, so the two arrays must keep the same order.
    // NaN follows mid on purpose of contrast: where mid is not nan_gives, a setter that merely
    // ignored NaN would leave mid in the field and fail. The last input leaves the field at hi.
    const float in[] = {r.lo - 1, r.hi + 1, mid, NaN, INF, -INF, r.lo, r.hi};
    const float out[] = {r.lo, r.hi, mid, r.nan_gives, r.hi, r.lo, r.lo, r.hi};
    for (size_t i = 0; i < sizeof in / sizeof in[0]; i++) {
        r.set(b, in[i]);
        EXPECT_EQ(b->*r.field, out[i]) << "input " << in[i];
    }
}

TEST_F(BikeControls, ControlSettersClampAndACrashBlocksTheRidersInputs)
{
    const Range controls[] = {
        {"throttle", bike_set_throttle, &Bike::throttle, 0, 1, 0, true},
        {"clutch", bike_set_clutch, &Bike::clutch, 0, 1, 0, false},
        {"front brake", bike_set_front_brake, &Bike::front_brake, 0, 1, 0, false},
        {"rear brake", bike_set_rear_brake, &Bike::rear_brake, 0, 1, 0, false},
        {"steer", bike_set_steer, &Bike::steer, -1, 1, 0, false},
        {"dab", bike_set_dab, &Bike::dab, 0, 1, 0, true},
        {"back up", bike_set_back_up, &Bike::back_up, 0, 1, 0, true},
        {"lean", bike_set_lean, &Bike::lean, -1, 1, 0, true},
    };
    for (const Range &r : controls)
        expect_range(bike, r);

    // expect_range left each of these fields at its upper end, 1, so a 0 read in this loop was
    // written by the setter and is not an old value. The controls marked false must still take 0.7
    // while the timer runs.
    bike->crash_timer = 1;
    for (const Range &r : controls) {
        SCOPED_TRACE(r.name);
        r.set(bike, 0.7f);
        EXPECT_EQ(bike->*r.field, r.zero_if_crashed ? 0 : 0.7f);
    }
    // Once the timer is back at 0 the throttle works again at once; the block depends on the timer
    // alone and nothing has to be reset.
    bike->crash_timer = 0;
    bike_set_throttle(bike, 0.7f);
    EXPECT_EQ(bike->throttle, 0.7f);
    EXPECT_EQ(bike_throttle(bike), 0.7f);
}

TEST_F(BikeControls, SetupSettersClampToTheirRanges)
{
    // The dab speed limits hang on this constant. The options test expects 16 as the least, which
    // is dab + 1, so the range runs from 16 to 30 ft/s.
    const float dab = BIKE_DAB_SPEED;
    // Where a range starts above 0, NaN ends at its low end: the two damping factors give 1 and
    // the max dab speed gives dab + 1. The other rows include 0 and give 0.
    const Range setup[] = {
        {"leveling", bike_set_leveling, &Bike::leveling, 0, 200, 0, false},
        {"roll damping", bike_set_roll_damping, &Bike::roll_damping, 0, 200, 0, false},
        {"roll limit angle", bike_set_roll_limit_angle, &Bike::roll_limit_angle, 0,
         (float)M_PI, 0, false},
        {"roll limit factor", bike_set_roll_limit_factor, &Bike::roll_limit_factor, 0, 64, 0,
         false},
        {"steering damping", bike_set_steering_damping, &Bike::steering_damping, 0, 100, 0,
         false},
        {"steering strength", bike_set_steering_strength, &Bike::steering_strength, 0, 200, 0,
         false},
        {"max steering force", bike_set_max_steering_force, &Bike::max_steering_force, 0, 1000,
         0, false},
        {"direct steering", bike_set_direct_steering, &Bike::direct_steering, 0, 1, 0, false},
        {"slow damping speed", bike_set_slow_damping_speed, &Bike::slow_damping_speed, 0, 100, 0,
         false},
        {"slow damping factor", bike_set_slow_damping_factor, &Bike::slow_damping_factor, 1, 10,
         1, false},
        {"land damping falloff", bike_set_land_damping_falloff, &Bike::land_damping_falloff, 0,
         1, 0, false},
        {"land damping factor", bike_set_land_damping_factor, &Bike::land_damping_factor, 1, 3,
         1, false},
        {"auto clutch", bike_set_auto_clutch_rpm, &Bike::auto_clutch_rpm, 0, 5000, 0, false},
        {"front brake torque", bike_set_front_brake_torque, &Bike::front_brake_torque, 0, 500, 0,
         false},
        {"rear brake torque", bike_set_rear_brake_torque, &Bike::rear_brake_torque, 0, 500, 0,
         false},
        {"max dab speed", bike_set_max_dab_speed, &Bike::max_dab_speed, dab + 1, dab + 15,
         dab + 1, false},
    };
    bike->crash_timer = BIKE_CRASH_TICKS; // setup does not care
    for (const Range &r : setup)
        expect_range(bike, r);
}

TEST_F(BikeControls, SuspensionAndRiderSettersScaleTheDefinition)
{
    const BikeDef &d = bike->def;
    // Damping arguments multiply the definition's value, while spring, preload and oil level are
    // fractions of the way from its minimum to its maximum. So 1.5 is one and a half times the
    // compression, -1 becomes 0, 0.25 is a quarter of the way up, 2 is cut to 1 and gives the
    // maximum, and NaN counts as 0 and gives the minimum.
    bike_set_fork(bike, 1.5f, -1, 0.25f, 2, NaN);
    EXPECT_FLOAT_EQ(bike->fork_compression_damping, d.fork_compression * 1.5f);
    EXPECT_EQ(bike->fork_rebound_damping, 0);
    EXPECT_FLOAT_EQ(bike->fork_spring_rate,
                    d.fork_spring_min + 0.25f * (d.fork_spring_max - d.fork_spring_min));
    EXPECT_FLOAT_EQ(bike->fork_preload, d.fork_preload_max);
    EXPECT_EQ(bike->fork_oil_level, d.fork_oil_min);
    // The damping multiplier stops at 2, so 3 gives twice the definition's compression. The
    // fraction -0.5 is raised to 0, the least preload.
    bike_set_shock(bike, 3, NaN, 1, -0.5f);
    EXPECT_FLOAT_EQ(bike->shock_compression_damping, d.shock_compression * 2);
    EXPECT_EQ(bike->shock_rebound_damping, 0);
    EXPECT_FLOAT_EQ(bike->shock_spring_rate, d.shock_spring_max);
    EXPECT_EQ(bike->shock_preload, d.shock_preload_min);

    // The rider's four values are not scaled by the definition: they are kept as fractions clamped
    // to 0 to 1.
    bike_set_rider_springs(bike, 2, NaN);
    bike_set_rider_damping(bike, -3, 0.25f);
    EXPECT_EQ(bike->rider_vertical_spring, 1);
    EXPECT_EQ(bike->rider_forward_spring, 0);
    EXPECT_EQ(bike->rider_vertical_damping, 0);
    EXPECT_EQ(bike->rider_forward_damping, 0.25f);

    // Fewer than 3 teeth count as 3; the definition has 13 and 51.
    struct Gearing {
        // The first two numbers are teeth added to the definition's sprockets, and the ratio is
        // rear over front. For 2 and -2 that is 49 / 15; for -20 the front would be -7 and counts
        // as 3; NaN adds nothing, which leaves 52 / 13.
        float front, rear, ratio;
    } gearing[] = {{0, 0, 51.0f / 13}, {2, -2, 49.0f / 15}, {-20, 0, 51.0f / 3},
                   {0, -60, 3.0f / 13}, {NaN, 1, 52.0f / 13}};
    for (const Gearing &g : gearing) {
        // Each call starts again from the definition, not from the last result: after the row that
        // took 2 rear teeth off, the next row is back at 51.
        bike_set_sprockets(bike, g.front, g.rear);
        EXPECT_FLOAT_EQ(bike->final_drive, g.ratio) << g.front << " " << g.rear;
    }

    // The share given here moves from the rider to the frame, so at 0.5 half the rider's mass
    // changes bodies and the sum stays the same.
    bike_set_rider_mass_distribution(bike, 0.5f);
    dMass frame, rider;
    // The masses are read back from ODE, which shows that the bodies themselves were changed and
    // not just a field.
    dBodyGetMass(bike->bodies[BODY_FRAME], &frame);
    dBodyGetMass(bike->bodies[BODY_RIDER], &rider);
    EXPECT_NEAR(frame.mass, d.frame_mass + d.rider_mass / 2, 1e-6);
    EXPECT_NEAR(rider.mass, d.rider_mass / 2, 1e-6);
}

TEST_F(BikeControls, ShiftingTakesOneGearPerPressUpToTheTopGear)
{
    // Gears count from 0, so entry 5 would be a sixth gear. The steps below stop at gear 4 and
    // mean nothing on a bike with more, hence the ASSERT.
    ASSERT_LE(bike->def.gear_ratios[5], 0) << "a five-speed bike";
    struct Step {
        // Inputs are given in turn and the state carries over. The first 1 shifts from 0 to 1, the
        // repeated 1 is a held lever and does nothing, and after a 0 the next 1 reaches gear 2.
        // The 2 and -2 that follow change nothing. At the top, 1 keeps gear 4, and -1 right after
        // it shifts down with no 0 between; at the bottom, -1 keeps gear 0.
        int input, gear;
    } steps[] = {{1, 1}, {1, 1}, {0, 1}, {1, 2}, {2, 2}, {-2, 2}, {0, 2}, {1, 3},  {0, 3},
                 {1, 4}, {0, 4}, {1, 4}, {-1, 3}, {-1, 3}, {0, 3}, {-1, 2}, {0, 2}, {-1, 1},
                 {0, 1}, {-1, 0}, {0, 0}, {-1, 0}};
    for (const Step &s : steps) {
        bike_shift(bike, s.input);
        EXPECT_EQ(bike_gear(bike), s.gear) << "after " << s.input;
    }
    bike->crash_timer = 10;
    // The table ended on a held -1. This 0 releases it, so the 1 that follows is a new press and
    // only the crash can stop it.
    bike_shift(bike, 0);
    bike_shift(bike, 1);
    EXPECT_EQ(bike->gear, 0) << "no shifting while crashed";

    // The crash timer is still 10 here: setting a gear directly works during a crash, unlike
    // shifting. Requests are clamped, so -3 gives 0, and 5 and 9 give the top gear, 4.
    const int asked[] = {-3, 0, 2, 4, 5, 9};
    const int five_speed[] = {0, 0, 2, 4, 4, 4};
    for (int i = 0; i < 6; i++) {
        bike_set_gear(bike, asked[i]);
        EXPECT_EQ(bike->gear, five_speed[i]) << asked[i];
    }
    // The top gear comes from the bike's definition and is no fixed number: the same request for 9
    // stops at 5 on this one.
    Bike *six = bike_create("dn125", 1, "6", nullptr, nullptr, nullptr, nullptr);
    bike_set_gear(six, 9);
    EXPECT_EQ(six->gear, 5);
    bike_destroy(six);
}

TEST_F(BikeControls, FlagSettersChangeOnlyTheirOwnBits)
{
    // The wheelie mode is a two-bit value kept in bits 1 and 2, hence the shift by one.
    EXPECT_EQ(bike->flags, BIKE_AIR_STEERING | STOP_WHEELIES_FRONT << 1 | BIKE_FRONT_ANTILOCK)
        << "the built-in setup";
    struct Flag {
        void (*set)(Bike *, int);
        int (*get)(const Bike *);
        int bit;
    } flags[] = {
        {bike_set_air_steering, bike_air_steering, BIKE_AIR_STEERING},
        {bike_set_front_antilock, bike_front_antilock, BIKE_FRONT_ANTILOCK},
        {bike_set_rear_antilock, bike_rear_antilock, BIKE_REAR_ANTILOCK},
        {bike_set_auto_shift, bike_auto_shift, BIKE_AUTO_SHIFT},
        {bike_set_auto_dab, bike_auto_dab, BIKE_AUTO_DAB},
        {bike_set_arcade, bike_arcade, BIKE_ARCADE},
    };
    for (const Flag &f : flags) {
        // Starting from all bits clear and from all bits set shows both a stray set and a stray
        // clear in the neighbouring bits.
        for (int start : {0x00, 0xff}) {
            bike->flags = (uint8_t)start;
            f.set(bike, 3); // low bit 1
            EXPECT_EQ(bike->flags, start | f.bit);
            // The getters answer 1 or 0, not the value of the bit.
            EXPECT_EQ(f.get(bike), 1);
            f.set(bike, 2); // low bit 0
            EXPECT_EQ(bike->flags, start & ~f.bit);
            EXPECT_EQ(f.get(bike), 0);
        }
    }
    bike->flags = 0xff;
    // The 4 lies outside the two-bit mode and is dropped. Bit 1 is cleared and bit 2 stays, so
    // 0xff becomes 0xfd with the other flags untouched.
    bike_set_stop_wheelies(bike, 4 | STOP_WHEELIES_FRONT);
    EXPECT_EQ(bike->flags, 0xff & ~(1 << 1));
    EXPECT_EQ(bike_stop_wheelies(bike), STOP_WHEELIES_FRONT);
    bike->flags = 0;
    // Both bits of the mode, shifted up by one, make 3 << 1 = 6.
    bike_set_stop_wheelies(bike, STOP_WHEELIES_BOTH);
    EXPECT_EQ(bike->flags, 6);
}

// Values are in the settings' units, such as degrees, mph and percent, which bike_apply_options
// converts. The result is returned by value, so a test can change its copy freely.
BikeOptions setup_defaults(void)
{
    // Entries not named below stay 0, among them the sprocket changes, the rear brake, the slow
    // damping speed and no_arcade.
    BikeOptions o = {};
    o.leveling = 20;
    o.roll_damping = 60;
    o.roll_limit_angle = 45;
    o.roll_limit_factor = 10;
    o.steering_damping = 45;
    o.steering_strength = 75;
    o.max_steering_force = 400;
    o.arcade = 1;
    o.front_brake = 1;
    o.stop_wheelies = 0;
    o.auto_shift = 1;
    o.auto_dab = 1;
    o.direct_steering = 1;
    o.slow_damping_factor = 1;
    o.land_damping_falloff = 0.25;
    o.land_damping_factor = 2;
    o.auto_clutch_rpms = 5000;
    o.brake_torque = o.rear_brake_torque = 250;
    o.max_dab_speed = 20;
    o.fork_compression_adjustment = o.fork_rebound_adjustment = 50;
    o.fork_spring_rate_adjustment = o.fork_preload_adjustment = o.fork_oil_level_adjustment = 50;
    o.shock_compression_adjustment = o.shock_rebound_adjustment = 50;
    o.shock_spring_rate_adjustment = o.shock_preload_adjustment = 50;
    o.rider_yspring = o.rider_zspring = o.rider_ydamping = o.rider_zdamping = 50;
    o.rider_mass_distribution = 0.33;
    return o;
}

TEST_F(BikeControls, OptionsReachTheBikeInItsOwnUnits)
{
    const BikeDef &d = bike->def;
    BikeOptions o = setup_defaults();
    o.roll_limit_angle = 180;
    o.max_dab_speed = 10;
    // 13 - 20 is below 3 teeth and counts as 3, and 51 + 2 is 53, which gives the 53 / 3 expected
    // below.
    o.front_sprocket_adjustment = -20;
    o.rear_sprocket_adjustment = 2;
    // The option's numbers are mapped and not copied: 2 selects the front only, and 1 selects
    // both.
    o.stop_wheelies = 2;
    o.rear_brake = 1;
    o.fork_spring_rate_adjustment = 100;
    o.shock_preload_adjustment = 0;
    // 100 percent means 1.5 times the definition for damping, but the far end of the range for a
    // spring rate.
    o.fork_compression_adjustment = 100;
    o.rider_ydamping = 20;
    bike_apply_options(bike, &o);
    EXPECT_EQ(bike->roll_limit_angle, (float)M_PI);
    EXPECT_EQ(bike->max_dab_speed, 16) << "10 mph is 14.67 ft/s, below the least";
    EXPECT_FLOAT_EQ(bike->final_drive, 53.0f / 3);
    EXPECT_EQ(bike_stop_wheelies(bike), STOP_WHEELIES_FRONT);
    EXPECT_EQ(bike_arcade(bike), 1);
    EXPECT_EQ(bike_front_antilock(bike), 1);
    EXPECT_EQ(bike_rear_antilock(bike), 1);
    EXPECT_EQ(bike_air_steering(bike), 1) << "no setting touches it";
    EXPECT_FLOAT_EQ(bike->fork_spring_rate, d.fork_spring_max);
    EXPECT_EQ(bike->shock_preload, d.shock_preload_min);
    EXPECT_FLOAT_EQ(bike->fork_compression_damping, d.fork_compression * 1.5f);
    EXPECT_FLOAT_EQ(bike->rider_vertical_damping, 0.2f);
    EXPECT_EQ(bike_leveling(bike), 20);
    EXPECT_EQ(bike_roll_damping(bike), 60);
    EXPECT_EQ(bike_roll_limit_factor(bike), 10);
    EXPECT_EQ(bike_steering_damping(bike), 45);
    EXPECT_EQ(bike_steering_strength(bike), 75);
    EXPECT_EQ(bike_max_steering_force(bike), 400);
    EXPECT_EQ(bike_direct_steering(bike), 1);
    EXPECT_EQ(bike_slow_damping_speed(bike), 0);
    EXPECT_EQ(bike_slow_damping_factor(bike), 1);

    o.max_dab_speed = 20;
    o.stop_wheelies = 1;
    // The arcade option is still 1 in this struct, so no_arcade has to win over it.
    o.no_arcade = 1;
    bike_apply_options(bike, &o);
    // 20 mph is 20 * 5280 / 3600 = 29.33 ft/s, just inside the upper limit of 30.
    EXPECT_FLOAT_EQ(bike->max_dab_speed, 29.333334f);
    EXPECT_EQ(bike_stop_wheelies(bike), STOP_WHEELIES_BOTH);
    EXPECT_EQ(bike_arcade(bike), 0) << "the server forbids arcade physics";
    // The same bike is set up again, so applying 0 has to clear the two mode bits left by the last
    // call.
    o.stop_wheelies = 0;
    bike_apply_options(bike, &o);
    EXPECT_EQ(bike_stop_wheelies(bike), STOP_WHEELIES_NONE);
}

TEST_F(BikeControls, SetupMatchesTheWorkshopReadOuts)
{
    const BikeDef *d = &bike->def;
    BikeOptions o = setup_defaults();
    for (double setting : {0.0, 50.0, 100.0}) {
        o.fork_spring_rate_adjustment = o.fork_preload_adjustment = setting;
        o.fork_oil_level_adjustment = o.shock_spring_rate_adjustment = setting;
        o.shock_preload_adjustment = setting;
        bike_apply_options(bike, &o);
        // The read-out functions take the setting as a fraction, so 50 becomes 0.5.
        float f = (float)(setting * 0.01);
        // Read-outs: the fork's rate is both legs together in lb/ft, shown per leg in kg/mm.
        EXPECT_FLOAT_EQ(bike->fork_spring_rate * 0.0007440819724087572f,
                        bikedef_fork_spring_kgmm(d, f));
        // Lengths are kept in feet, and a foot is 304.8 mm.
        EXPECT_FLOAT_EQ(bike->fork_preload * 304.8f, bikedef_fork_preload_mm(d, f));
        EXPECT_FLOAT_EQ(bike->fork_oil_level * 304.8f, bikedef_fork_oil_level_mm(d, f));
        // One lb/ft is 0.4536 kg over 304.8 mm, or about 0.001488 kg/mm. The shock is a single
        // spring and takes the whole factor; the fork's factor above is half of it, for one of two
        // legs.
        EXPECT_FLOAT_EQ(bike->shock_spring_rate * 0.0014881639448175144f,
                        bikedef_shock_spring_kgmm(d, f));
        EXPECT_FLOAT_EQ(bike->shock_preload * 304.8f, bikedef_shock_preload_mm(d, f));
    }
    // The loop ended at 100, so the middle setting has to be applied again. This compares with a
    // plain number, since above both sides come from the same definition.
    o.fork_spring_rate_adjustment = 50;
    bike_apply_options(bike, &o);
    EXPECT_NEAR(bike->fork_spring_rate * 0.0007440819724087572, 0.45, 0.0005);
}

// Reads what bike_create leaves behind before any setter is called: damping at the definition's
// own values, springs and preload halfway, oil at its least.
TEST_F(BikeControls, BuiltInSetup)
{
    const BikeDef &d = bike->def;
    EXPECT_FLOAT_EQ(bike->final_drive, 51.0f / 13);
    EXPECT_EQ(bike->fork_compression_damping, d.fork_compression);
    EXPECT_EQ(bike->shock_rebound_damping, d.shock_rebound);
    EXPECT_FLOAT_EQ(bike->fork_spring_rate, (d.fork_spring_min + d.fork_spring_max) / 2);
    EXPECT_FLOAT_EQ(bike->shock_preload, (d.shock_preload_min + d.shock_preload_max) / 2);
    EXPECT_EQ(bike->fork_oil_level, d.fork_oil_min);
    EXPECT_EQ(bike->rider_forward_damping, 0.5f);
    EXPECT_EQ(bike->roll_limit_angle, (float)(M_PI / 4));
    EXPECT_EQ(bike->max_dab_speed, 30);
    EXPECT_EQ(bike->land_damping_falloff, 0.25f);
    EXPECT_EQ(bike->auto_clutch_rpm, 5000);
    EXPECT_EQ(bike->front_brake_torque + bike->rear_brake_torque, 500);
}

TEST_F(BikeControls, Getters)
{
    EXPECT_EQ(bike_frame_body(bike), bike->bodies[BODY_FRAME]);
    EXPECT_EQ(bike_rider_body(bike), bike->bodies[BODY_RIDER]);
    EXPECT_STREQ(bike_name(bike), "av250(2009)");
    EXPECT_STREQ(bike_number(bike), "5");
    EXPECT_EQ(bike_skin(bike), nullptr) << "no textures without GL";
    EXPECT_EQ(bike_wheels_skin(bike), nullptr);
    EXPECT_EQ(bike_rider_body_skin(bike), nullptr);
    EXPECT_EQ(bike_rider_head_skin(bike), nullptr);
    EXPECT_EQ(bike_is_two_stroke(bike), 0);
    EXPECT_EQ(bike_rev_limit(bike), bike->def.rev_limit_rpm);
    bike_set_clutch(bike, 0.25f);
    EXPECT_EQ(bike_clutch(bike), 0.25f);

    EXPECT_EQ(bike_has_mishap(bike), 0);
    // Any mishap value is reported as 1, and a finished bike reports 0 although the field still
    // holds 2.
    bike->mishap = 2;
    EXPECT_EQ(bike_has_mishap(bike), 1);
    bike->finished = 1;
    EXPECT_EQ(bike_has_mishap(bike), 0);

    // Forward is -z of the frame, whichever way it points.
    dBodySetLinearVel(bike->bodies[BODY_FRAME], 0, 3, -22);
    // 22 ft/s is 22 * 3600 / 5280 = 15 mph. The 3 ft/s upward does not count, since only the part
    // along the frame's forward axis is taken.
    EXPECT_FLOAT_EQ(bike_speed_mph(bike), 15);
    // The half turn changes where the frame points but not its velocity, so the same motion now
    // reads as backwards.
    bike_rotate(bike, 0, 1, 0, (float)M_PI);
    EXPECT_FLOAT_EQ(bike_speed_mph(bike), -15);

    Bike *two = bike_create("bk125", 1, "9", nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(bike_is_two_stroke(two), 1);
    bike_destroy(two);
}

TEST_F(BikeControls, LeanIsTheRollAndHasAnAnswerPointingStraightUp)
{
    dBodyID frame = bike_frame_body(bike);
    EXPECT_NEAR(bike_body_lean(frame), 0, 1e-6);
    struct Pose {
        double yaw, roll; // about world y, then about the bike's long axis
        float lean;
    } poses[] = {{0, 0.3, 0.3f}, {0, -0.7, -0.7f}, {2.0, 0.3, 0.3f}, {-1.0, -1.2, -1.2f},
                 {3.0, 0, 0}};
    for (const Pose &p : poses) {
        dMatrix3 yaw, roll, r;
        dRFromAxisAndAngle(yaw, 0, 1, 0, p.yaw);
        dRFromAxisAndAngle(roll, 0, 0, 1, p.roll);
        // The roll is applied first, in the bike's own axes, and then the yaw, so the expected
        // lean is the roll whatever the heading.
        dMultiply0_333(r, yaw, roll);
        dBodySetRotation(frame, r);
        EXPECT_NEAR(bike_body_lean(frame), p.lean, 1e-5) << p.yaw << " " << p.roll;
    }
    // With the long axis vertical there is no heading to measure a lean against. The answer must
    // be exactly 0, and a NaN would fail the comparison.
    for (double pitch : {M_PI / 2, -M_PI / 2}) {
        dMatrix3 r;
        dRFromAxisAndAngle(r, 1, 0, 0, pitch);
        dBodySetRotation(frame, r);
        EXPECT_EQ(bike_body_lean(frame), 0) << pitch;
    }
}

TEST_F(BikeControls, MatchingVelocityPushesHorizontallyWithAGentleStart)
{
    dBodyID body = bike->bodies[BODY_RIDER];
    float target[3] = {0, 0, 0};
    // The difference is sqrt(0.01 + 0.04) = 0.22 ft/s, just under the threshold.
    dBodySetLinearVel(body, 0.1, 0.2, 0);
    bike_match_velocity(body, 100, target);
    // ODE returns a pointer into the body, so f shows the current force after each later call
    // without being fetched again.
    const dReal *f = dBodyGetForce(body);
    EXPECT_EQ(f[0] + f[1] + f[2], 0) << "under 0.25 ft/s nothing";

    dBodySetLinearVel(body, 3, 4, 0); // |dv| 5, the vertical part counts in the size only
    bike_match_velocity(body, 100, target);
    // The full force of 100 is shared out by direction: x is 3 of 5, so -60. The vertical share is
    // dropped and not handed to x.
    EXPECT_NEAR(f[0], -100 * 3 / 5.0, 1e-9);
    EXPECT_EQ(f[1], 0);
    EXPECT_EQ(f[2], 0);

    // ODE adds forces up until the world steps, and nothing steps here, so the -60 has to be
    // cleared by hand.
    dBodySetForce(body, 0, 0, 0);
    dBodySetLinearVel(body, 1, 0, 2);
    // The body moves at (1, 0, 2), so x already matches and gets no force, while z is 1 ft/s too
    // fast and gets 0.6 * 50 = 30 against it.
    float moving[3] = {1, 0, 1}; // 1 ft/s off: 0.6 of the force
    bike_match_velocity(body, 50, moving);
    EXPECT_NEAR(f[2], -50 * 0.6, 1e-6);
    EXPECT_EQ(f[0], 0);
}

} // namespace
