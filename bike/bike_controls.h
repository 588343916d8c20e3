// The bike's controls and setup: the clamping setters every outside value goes through, the
// getters, the player's setup options, and the body functions the dynamics shares.
#pragma once

#include <ode/ode.h>
#include <stdint.h>

struct Bike;

// Controls, once per tick. Out-of-range values are clamped; NaN counts as 0. Crashed (a running
// crash timer), throttle, dab, back up and lean store 0.
void bike_set_throttle(Bike *bike, float x);    // 0..1
void bike_set_clutch(Bike *bike, float x);      // 0..1, 1 engaged
void bike_set_front_brake(Bike *bike, float x); // 0..1
void bike_set_rear_brake(Bike *bike, float x);  // 0..1
void bike_set_steer(Bike *bike, float x);       // -1..1, +1 left
void bike_set_dab(Bike *bike, float x);         // 0..1
void bike_set_back_up(Bike *bike, float x);     // 0..1
void bike_set_lean(Bike *bike, float x);        // -1..1, -1 forward
// One gear per press: the input has to return to 0 before the next change. Ignored while
// crashed and for directions outside -1..1.
void bike_shift(Bike *bike, int direction);
void bike_set_gear(Bike *bike, int gear); // 0..5, lowered to the bike's top gear

// Setup and rider aids.
void bike_set_leveling(Bike *bike, float x);           // 0..200
void bike_set_roll_damping(Bike *bike, float x);       // 0..200
void bike_set_roll_limit_angle(Bike *bike, float radians); // 0..pi
void bike_set_roll_limit_factor(Bike *bike, float x);  // 0..64
void bike_set_steering_damping(Bike *bike, float x);   // 0..100
void bike_set_steering_strength(Bike *bike, float x);  // 0..200
void bike_set_max_steering_force(Bike *bike, float x); // 0..1000
void bike_set_direct_steering(Bike *bike, float x);    // 0..1
void bike_set_slow_damping_speed(Bike *bike, float x); // 0..100
void bike_set_slow_damping_factor(Bike *bike, float x); // 1..10
void bike_set_land_damping_falloff(Bike *bike, float x); // 0..1
void bike_set_land_damping_factor(Bike *bike, float x);  // 1..3
void bike_set_auto_clutch_rpm(Bike *bike, float rpm);    // 0..5000
void bike_set_front_brake_torque(Bike *bike, float x);   // 0..500 lb·ft
void bike_set_rear_brake_torque(Bike *bike, float x);    // 0..500 lb·ft
void bike_set_max_dab_speed(Bike *bike, float feet_per_second); // 16..30
// Teeth added to each sprocket; either counts as at least 3 teeth.
void bike_set_sprockets(Bike *bike, float front_adjust, float rear_adjust);
// Damping factors 0..2 scale the definition's damping; the other fractions 0..1 pick a point of
// the definition's range.
void bike_set_fork(Bike *bike, float compression, float rebound, float spring, float preload,
                   float oil_level);
void bike_set_shock(Bike *bike, float compression, float rebound, float spring, float preload);
void bike_set_rider_springs(Bike *bike, float vertical, float forward);  // 0..1 each
void bike_set_rider_damping(Bike *bike, float vertical, float forward);  // 0..1 each
// The share of the rider's mass on the rider body; the frame carries the rest. Not clamped.
void bike_set_rider_mass_distribution(Bike *bike, float x);

// Aid switches: each stores the low bit of on (the mode its low two bits).
void bike_set_air_steering(Bike *bike, int on);
void bike_set_stop_wheelies(Bike *bike, int mode); // a StopWheeliesMode
void bike_set_front_antilock(Bike *bike, int on);
void bike_set_rear_antilock(Bike *bike, int on);
void bike_set_auto_shift(Bike *bike, int on);
void bike_set_auto_dab(Bike *bike, int on);
void bike_set_arcade(Bike *bike, int on);

// The player's setup settings, in the settings' own units; the shell fills it from its records.
struct BikeOptions {
    double leveling, roll_damping;
    double roll_limit_angle; // degrees
    double roll_limit_factor, steering_damping, steering_strength, max_steering_force;
    int arcade;        // "No", "Yes"
    int front_brake;   // "Normal", "Antilock"
    int rear_brake;    // "Normal", "Antilock"
    int stop_wheelies; // "No", "Yes", "Front Only"
    int auto_shift;    // "No", "Yes"
    int auto_dab;      // "No", "Yes"
    double direct_steering, slow_damping_speed, slow_damping_factor;
    double land_damping_falloff, land_damping_factor;
    double auto_clutch_rpms;
    double brake_torque, rear_brake_torque;
    double max_dab_speed; // mph
    double front_sprocket_adjustment, rear_sprocket_adjustment; // teeth added
    double fork_compression_adjustment, fork_rebound_adjustment; // 0..100 each from here
    double fork_spring_rate_adjustment, fork_preload_adjustment, fork_oil_level_adjustment;
    double shock_compression_adjustment, shock_rebound_adjustment;
    double shock_spring_rate_adjustment, shock_preload_adjustment;
    double rider_yspring, rider_zspring, rider_ydamping, rider_zdamping;
    double rider_mass_distribution;
    int no_arcade; // the race server forbids arcade physics
};

void bike_apply_options(Bike *bike, const BikeOptions *options);
// The Bike Setup, Suspension and Gearing and stability settings as options.
void bike_options_from_settings(BikeOptions *options);

// Getters.
dBodyID bike_frame_body(const Bike *bike);
dBodyID bike_rider_body(const Bike *bike);
float bike_throttle(const Bike *bike);
float bike_clutch(const Bike *bike);
int bike_gear(const Bike *bike);
const char *bike_name(const Bike *bike);
const char *bike_number(const Bike *bike);
// The skin textures' file names; null without a texture.
const char *bike_skin(const Bike *bike);
const char *bike_wheels_skin(const Bike *bike);
const char *bike_rider_body_skin(const Bike *bike);
const char *bike_rider_head_skin(const Bike *bike);
int bike_is_two_stroke(const Bike *bike);
int bike_has_mishap(const Bike *bike); // a mishap not yet made good by finishing
float bike_speed_mph(const Bike *bike); // forward
float bike_rev_limit(const Bike *bike); // rpm
int bike_air_steering(const Bike *bike);
int bike_stop_wheelies(const Bike *bike);
int bike_front_antilock(const Bike *bike);
int bike_rear_antilock(const Bike *bike);
int bike_auto_shift(const Bike *bike);
int bike_auto_dab(const Bike *bike);
int bike_arcade(const Bike *bike);
float bike_direct_steering(const Bike *bike);
float bike_slow_damping_speed(const Bike *bike);
float bike_slow_damping_factor(const Bike *bike);
float bike_leveling(const Bike *bike);
float bike_max_steering_force(const Bike *bike);
float bike_roll_damping(const Bike *bike);
float bike_roll_limit_angle(const Bike *bike);
float bike_roll_limit_factor(const Bike *bike);
float bike_steering_damping(const Bike *bike);
float bike_steering_strength(const Bike *bike);

// Roll in radians, positive leaning left; 0 when the body points straight up or down.
float bike_body_lean(dBodyID body);
// Pushes the body horizontally toward the target velocity (ft/s), with at most max_force (lb).
void bike_match_velocity(dBodyID body, float max_force, const float velocity[3]);
