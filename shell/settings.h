// The settings: static records named by their config keys, each with its default as its
// initial value. Only the records that start-up, the frame loop and the config file need so far
// are here; the rest arrive with the menus that edit them.
#pragma once

#include "shell/widgets.h"

struct Settings {
    SettingChoice skill;
    SettingChoice record;
    SettingNumber minutes;
    SettingNumber laps;
    SettingChoice bike;
    SettingChoice rider_texture; // the four skin choices get their items at start-up
    SettingChoice head_texture;
    SettingChoice bike_texture;
    SettingChoice wheel_texture;
    SettingNumber stability;
    SettingChoice video_mode; // items built at start-up: "Default Fullscreen", "Windowed", modes
    SettingNumber ground_detail;
    SettingNumber ground_texture_detail;
    SettingChoice ground_texture_dim;
    SettingChoice ground_mipmaps;
    SettingChoice use_fbo;
    SettingChoice use_shader;
    SettingNumber roost_density;
    SettingNumber model_detail;
    SettingNumber model_texture_detail;
    SettingNumber volume;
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
extern SettingChoice track_choice; // items: the track display names, built at start-up; not stored

extern int xres, yres; // the windowed size, kept in the config file
