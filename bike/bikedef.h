// The built-in bike definitions: geometry, masses, suspension ranges, drivetrain, engine curves,
// rider geometry and asset names of every bike that can be ridden, with their lookup.
#pragma once

#include <stdint.h>

enum {
    BIKE_GEARS = 6,          // gear_ratios entries; a ratio of 0 or less ends the list
    BIKE_TORQUE_ENTRIES = 50, // torque tables, entry i for i * 500 rpm
    BIKE_RIDER_POINTS = 9,
    BIKE_DEFINITIONS = 18,
};

// Units: ft, slugs, seconds, radians; spring rates lb/ft, torques lb·ft, engine speeds rpm.
// Rest pose: y up, the bike faces -z, +x is the rider's right. Left/right pairs: left first.
struct WheelDef {
    float position[3];  // rest position of the wheel centre
    float ring_radius;  // circle on which the tube's centre lies
    float tube_radius;
    float ring_mass;    // spread over 16 spheres
    float hub_radius;
    float hub_mass;
};

// Copied whole into each bike, so it stays a plain record.
struct BikeDef {
    const char *name;
    WheelDef front_wheel;
    WheelDef rear_wheel;
    float frame_position[3];
    float frame_mass;          // without the rider
    float frame_size[3];       // the frame's mass box
    float fork_upper_position[3];
    float swingarm_position[3];
    float swingarm_pivot[3];
    float fork_lower_position[3];
    float fork_width;          // between the two legs
    float fork_length;
    float fork_mass;           // given to each of the two fork bodies
    float fork_spring_min, fork_spring_max;   // both legs together, at setup 0 and 1
    float fork_preload_min, fork_preload_max;
    float fork_oil_min, fork_oil_max;
    float fork_compression, fork_rebound;     // damping at setup 1
    float fork_travel;
    float swingarm_mass;       // each of the two side boxes
    float shock_spring_min, shock_spring_max;
    float shock_preload_min, shock_preload_max;
    float shock_compression, shock_rebound;
    float swingarm_travel;     // radians
    float shock_linkage[2];
    float primary_ratio;
    float front_sprocket, rear_sprocket;      // teeth
    float gear_ratios[BIKE_GEARS];
    float engine_inertia;      // slug·ft²
    float torque_closed[BIKE_TORQUE_ENTRIES];
    float torque_open[BIKE_TORQUE_ENTRIES];
    float downshift_rpm, upshift_rpm;         // automatic shifting
    float rev_limit_rpm;
    int32_t two_stroke;
    float v4_rider_axis[3];    // version-4 state records place the rider along this
    float rider_position[3];
    float v4_rider_min, v4_rider_max;
    float rider_mass;
    const char *frame_model, *frame_shape, *bike_texture;
    const char *fork_upper_model, *fork_upper_shape;
    const char *fork_lower_model, *fork_lower_shape;
    const char *swingarm_model, *swingarm_shape;
    const char *front_wheel_model, *front_wheel_shape;
    const char *rear_wheel_model, *rear_wheel_shape;
    const char *wheels_texture;
    const char *head_model, *head_texture;
    const char *body_model, *body_fp_model;
    const char *rider_shape, *body_texture;
    const char *side_plates_model, *front_plate_model, *rider_plate_model;
    float head_point[3];       // in the rider body's frame
    float shoulders[2][3];     // rider body's frame
    float hips[2][3];          // rider body's frame
    float grips[2][3];         // upper fork body's frame
    float pegs[2][3];          // frame body's frame
    float upper_arm, forearm;
    float thigh, shin;
    const float (*rider_points)[3]; // BIKE_RIDER_POINTS rest joints of the rider model
};

// The definitions in their fixed order, then a null entry. Read-only for the whole run.
extern const BikeDef *const bike_definitions[BIKE_DEFINITIONS + 1];

// The rider model's nine rest joints, shared by every definition: elbows, shoulders, knees,
// hips (left then right each) and the pelvis.
extern const float bike_rider_points[BIKE_RIDER_POINTS][3];

// Exact, case-sensitive name match; null when there is none.
const BikeDef *bikedef_find(const char *name);

// Never null: an unknown name takes a similar definition ("125" in the name picks the first
// 125, anything else the first "250f") and posts which one it took.
const BikeDef *bikedef_lookup(const char *name);
// The current name of an old bike definition name, else the name itself.
const char *bike_alias(const char *name);

// Engine torque (lb·ft) at an engine speed in rad/s and a throttle in 0..1.
float bikedef_torque(const BikeDef *def, float engine_speed, float throttle);

// Setup read-outs in workshop units; the fraction is clamped to 0..1.
float bikedef_fork_spring_kgmm(const BikeDef *def, float fraction); // one leg
float bikedef_fork_preload_mm(const BikeDef *def, float fraction);
float bikedef_fork_oil_level_mm(const BikeDef *def, float fraction);
float bikedef_shock_spring_kgmm(const BikeDef *def, float fraction);
float bikedef_shock_preload_mm(const BikeDef *def, float fraction);
float bikedef_front_sprocket(const BikeDef *def);
float bikedef_rear_sprocket(const BikeDef *def);
