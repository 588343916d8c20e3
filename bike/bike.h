// The bike instance: one motorcycle with its rider as seven bodies and six joints in the physics
// world, with everything per bike that the dynamics, drawing, timing and the auto pilot keep.
#pragma once

#include "bike/bikedef.h"
#include "platform/kova.h"
#include "services/gfx/texture.h"
#include "world/line_table.h"

#include <ode/ode.h>
#include <stdint.h>

struct Model;
struct Shape;

// Made by start-up for the whole run; the contact group holds one tick's contact joints,
// tethers and motors.
extern dWorldID physics_world;
extern dJointGroupID contact_group;

// The dynamics' shared thresholds.
enum { BIKE_CRASH_TICKS = 512 };
inline constexpr float BIKE_STOPPED_SPEED = 5.0f; // ft/s
inline constexpr float BIKE_DAB_SPEED = 15.0f;    // ft/s

enum BikeBody {
    BODY_FRAME = 0,
    BODY_FRONT_WHEEL = 1,
    BODY_REAR_WHEEL = 2,
    BODY_FORK_UPPER = 3, // turns with the steering
    BODY_FORK_LOWER = 4,
    BODY_SWINGARM = 5,
    BODY_RIDER = 6,
    BIKE_BODIES = 7,
};

enum BikeJoint {
    JOINT_FRONT_AXLE = 0,
    JOINT_REAR_AXLE = 1,
    JOINT_STEERING = 2,
    JOINT_FORK_SLIDER = 3,
    JOINT_SWINGARM = 4,
    JOINT_RIDER = 5,
    BIKE_JOINTS = 6,
};

// Bits of the flag byte of rider aids.
enum BikeFlags {
    BIKE_AIR_STEERING = 1 << 0, // direct steering stays on while the front wheel is in the air
    BIKE_STOP_WHEELIES_SHIFT = 1,
    BIKE_STOP_WHEELIES = 3 << 1, // a StopWheeliesMode
    BIKE_FRONT_ANTILOCK = 1 << 3,
    BIKE_REAR_ANTILOCK = 1 << 4,
    BIKE_AUTO_SHIFT = 1 << 5,
    BIKE_AUTO_DAB = 1 << 6,
    BIKE_ARCADE = 1 << 7,
};

enum StopWheeliesMode {
    STOP_WHEELIES_NONE = 0,
    STOP_WHEELIES_THROTTLE = 1, // bit 0: no drive while the front wheel is up
    STOP_WHEELIES_FRONT = 2,    // bit 1: the front brake lets go against stoppies ("Front Only")
    STOP_WHEELIES_BOTH = 3,     // "Yes"
};

// One wheel's ground contact of the current tick.
struct WheelContact {
    dBodyID body;
    float axle[3];     // in the wheel body's frame
    float ring_radius; // ft, circle the tube's centre follows
    float tube_radius; // ft
    float point[3];    // world contact point
    float velocity[3]; // ft/s, the tyre's material point at point
    float normal[3];   // unit, out of the ground
    float depth;       // ft; 0 is no contact this tick
    dJointFeedback feedback; // of this tick's contact joint, filled by the next world step
};

// ODE holds the addresses of joint_feedback and the contacts' feedback: a Bike never moves once
// created, so it is only ever held by pointer. Fields are float unless marked.
struct Bike {
    BikeDef def; // read-only after creation
    dBodyID bodies[BIKE_BODIES];
    dJointID joints[BIKE_JOINTS];
    dJointFeedback joint_feedback[BIKE_JOINTS];
    WheelContact front_contact, rear_contact;

    // Controls, through the setters (the auto pilot writes them itself).
    float throttle, clutch, front_brake, rear_brake; // 0..1; clutch 1 is engaged
    float steer;       // -1..1, +1 left
    float dab;         // 0..1, the Sit/Dab control
    float dab_level;   // 0..1, how far the dab foot is out
    float back_up;     // 0..1
    float lean;        // -1..1, -1 forward
    int32_t gear;      // 0..5, 0 is first
    int32_t last_shift_input; // -1, 0, 1

    float clutch_windup; // radians, engine side of the clutch spring
    float engine_speed;  // rad/s
    float engine_inertia; // slug·ft²
    float final_drive;    // rear / countershaft teeth

    float fork_compression_damping, fork_rebound_damping, fork_spring_rate, fork_preload,
        fork_oil_level;
    float shock_compression_damping, shock_rebound_damping, shock_spring_rate, shock_preload;
    float rider_vertical_spring, rider_vertical_damping, rider_forward_spring,
        rider_forward_damping; // 0..1

    int32_t gates_passed;
    GrowArray gate_ticks;        // int32_t tick of each gate crossing, -1 missed
    GrowArray line_recording[2]; // LineSample, by segment parity
    int32_t recording_canceled;  // bits 0 and 1
    GrowArray path;              // LineSample, the auto pilot's plan
    int32_t plan_segment, path_target, path_target_tick, recovery_mode, personality; // 0: none
    float start_reaction, last_throttle; // seconds, 0..1
    int32_t grip_limit_tick;
    int32_t followed_lines[4]; // by segment modulo 4

    float total_mass; // slugs, the seven bodies

    // Rider aids and brakes.
    float roll_damping, leveling, roll_limit_factor, roll_limit_angle;
    float steering_damping, steering_strength, max_steering_force, direct_steering;
    float slow_damping_speed, slow_damping_factor, land_damping_falloff, land_damping_factor;
    float auto_clutch_rpm;
    float front_brake_torque, rear_brake_torque; // lb·ft
    float max_dab_speed; // ft/s

    // Models and textures belong to their caches; the bike owns the shape copies and the plate.
    Model *frame_model;
    Shape *frame_shape; // null: that part takes no contacts
    TextureId bike_texture, bike_normal_map, bike_specular_map;
    Model *fork_upper_model;
    Shape *fork_upper_shape;
    Model *fork_lower_model;
    Shape *fork_lower_shape;
    Model *swingarm_model;
    Shape *swingarm_shape;
    Model *front_wheel_model;
    Shape *front_wheel_shape;
    Model *rear_wheel_model;
    Shape *rear_wheel_shape;
    TextureId wheels_texture, wheels_normal_map, wheels_specular_map;
    Model *head_model, *body_model, *body_fp_model;
    Shape *rider_shape;
    TextureId head_texture, head_normal_map, head_specular_map, body_texture, body_normal_map,
        body_specular_map;
    Model *side_plates_model, *front_plate_model, *rider_plate_model;
    TextureId number_plate_texture;
    char number[8]; // at most 7 characters

    int32_t slot;
    int32_t last_bike_collision_tick; // -1 after reset
    int32_t mishap;       // 0 none, 1 new, 2 counted
    float land_damping;   // >= 1
    int32_t crash_timer;  // ticks; 0 riding, BIKE_CRASH_TICKS at a crash
    float left_foot_pos[3], left_foot_vel[3]; // fallen rider's feet, world ft and ft/s
    float right_foot_pos[3], right_foot_vel[3];
    float rider_velocity_ring[4][3]; // ft/s, the last four ticks
    int32_t finished;     // sticky
    float crash_immunity; // ticks
    float unpacked_positions[BIKE_BODIES][3];
    float saved_linear_velocity[BIKE_BODIES][3];
    float saved_angular_velocity[BIKE_BODIES][3];
    uint8_t flags; // BikeFlags
};

// The definition is looked up with its fallback; any skin may be null; number is copied.
// Needs physics_world; no GL context is needed.
Bike *bike_create(const char *definition, int32_t slot, const char *number,
                  const char *rider_body_skin, const char *rider_head_skin, const char *bike_skin,
                  const char *wheels_skin);
void bike_destroy(Bike *bike); // null is ignored

// Back to the rest pose (suspension fully extended) with cleared controls and race state and
// the rider attached again.
void bike_reset(Bike *bike);
void bike_translate(Bike *bike, float dx, float dy, float dz);
// For a bike in its rest pose: every body takes exactly this rotation about the world origin.
void bike_rotate(Bike *bike, float axis_x, float axis_y, float axis_z, float angle);
void bike_enable(Bike *bike);
void bike_disable(Bike *bike);
void bike_setup_defaults(Bike *bike);

// One wheel's mass: the hub sphere and the tyre as 16 spheres round the ring, centred on the body.
void bike_wheel_mass(dMass *mass, const WheelDef *wheel);

// Where the rider's feet are: on the pegs, reaching for the ground while dabbing, and following
// the fallen foot points after a crash. A weight is how far that foot has left the peg (0..1);
// either weight may be null.
void bike_foot_points(const Bike *bike, float left[3], float *left_weight, float right[3],
                      float *right_weight);
