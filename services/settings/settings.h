// The settings: one static set of records, each member named by its config key and starting at
// its default. The subsystems each setting tunes read it directly; the menus edit it through
// the widgets, the config file stores it.
#pragma once

#include "platform/kova.h"
#include "services/settings/setting_types.h"
#include "services/util/sim_constants.h"

// Lengths of the text settings, without the terminator.
enum {
    RIDER_NAME_LENGTH = 63,
    RIDER_NUMBER_LENGTH = 3,
    SERVER_NAME_LENGTH = 127,
    CONSOLE_LINE_LENGTH = 119,
};

// The entries of every gate choice, in the order of race start's GateChoice values.
enum { GATE_CHOICES = 5 };

struct Settings {
    // New Race, Time Trial and Playback Race.
    SettingChoice skill;
    SettingNumber laps;
    SettingNumber minutes;
    SettingChoice record;
    SettingChoice slot[MAX_RIDERS]; // "slot00" .. "slot39": "Gate 1" .. "Gate 40"
    SettingNumber ghost_fade_distance;
    SettingChoice time_trial_abort;
    SettingChoice playback_mode;

    // Bike Setup.
    SettingChoice bike;
    SettingText name;
    SettingText number;
    SettingChoice rider_texture; // the four skin choices get their items at start-up
    SettingChoice head_texture;
    SettingChoice bike_texture; // the skins of the chosen bike's model
    SettingChoice wheel_texture;
    SettingNumber stability; // applying it rewrites the twelve stability settings below
    SettingNumber auto_clutch_rpms;
    SettingNumber brake_torque;
    SettingNumber rear_brake_torque;
    SettingNumber max_dab_speed; // mph
    SettingChoice arcade;
    SettingChoice front_brake; // "Normal", "Antilock"
    SettingChoice rear_brake;
    SettingChoice stop_wheelies; // "No", "Yes", "Front Only"
    SettingChoice auto_shift;
    SettingChoice auto_dab;
    SettingChoice sticky_dab;
    SettingChoice reverse_steering;
    SettingChoice lean_indicator;

    // Suspension and Gearing.
    SettingNumber fork_compression_adjustment;
    SettingNumber fork_rebound_adjustment;
    SettingNumber fork_spring_rate_adjustment;
    SettingNumber fork_preload_adjustment;
    SettingNumber fork_oil_level_adjustment;
    SettingNumber shock_compression_adjustment;
    SettingNumber shock_rebound_adjustment;
    SettingNumber shock_spring_rate_adjustment;
    SettingNumber shock_preload_adjustment;
    SettingNumber front_sprocket_adjustment; // teeth added
    SettingNumber rear_sprocket_adjustment;
    SettingNumber rider_yspring;
    SettingNumber rider_ydamping;
    SettingNumber rider_zspring;
    SettingNumber rider_zdamping;
    SettingNumber rider_mass_distribution;

    // Advanced Stability Setup, written by the stability presets.
    SettingNumber leveling;
    SettingNumber roll_damping;
    SettingNumber roll_limit_angle;
    SettingNumber roll_limit_factor;
    SettingNumber steering_damping;
    SettingNumber steering_strength;
    SettingNumber max_steering_force;
    SettingNumber direct_steering;
    SettingNumber slow_damping_speed;
    SettingNumber slow_damping_factor;
    SettingNumber land_damping_falloff;
    SettingNumber land_damping_factor;

    // Graphics/Sound Setup.
    SettingChoice video_mode; // items built at start-up: "Default Fullscreen", "Windowed", modes
    SettingNumber ground_detail;
    SettingNumber ground_texture_detail;
    SettingChoice ground_texture_dim;
    SettingChoice ground_mipmaps;
    SettingChoice use_fbo;
    SettingChoice use_shader;
    SettingNumber model_detail;
    SettingNumber model_texture_detail;
    SettingNumber roost_density;
    SettingChoice lens_flare;
    SettingChoice hide_rider;
    SettingChoice rigid_camera;
    SettingNumber fov; // degrees
    SettingNumber first_person_height;
    SettingNumber first_person_angle; // degrees
    SettingNumber volume;

    // Multiplayer.
    SettingText server_name;

    // Customize Controls: each a key and no axis by default.
    SettingBinding throttle_key;
    SettingBinding front_brake_key;
    SettingBinding rear_brake_key;
    SettingBinding left_key;
    SettingBinding right_key;
    SettingBinding clutch_key;
    SettingBinding upshift_key;
    SettingBinding downshift_key;
    SettingBinding dab_key;
    SettingBinding back_up_key;
    SettingBinding lean_forward_key;
    SettingBinding lean_backward_key;
    SettingBinding pause_key;
    SettingBinding step_key;
    SettingBinding rewind_key;
    SettingBinding skip_key;
    SettingBinding prev_key;
    SettingBinding next_key;
    SettingBinding console_key;
    SettingBinding screenshot_key;
};

extern Settings settings;

// Not stored in the config file.
extern SettingChoice track_choice; // items: the track display names, built at start-up

// The skins behind the four skin choices: pairs of growable arrays of pooled texts, one pointer an
// entry; entry i of both belongs together. Entry 0 is the rider's or bike's own texture: a null
// path named "default". Filled by the shell's skin lists.
extern GrowArray rider_skin_paths, rider_skin_names;
extern GrowArray helmet_skin_paths, helmet_skin_names;
extern GrowArray bike_skin_paths, bike_skin_names;
extern GrowArray wheel_skin_paths, wheel_skin_names;
