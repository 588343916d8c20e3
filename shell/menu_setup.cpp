// The setup screens' keys: Bike Setup, Suspension and Gearing, Advanced Stability Setup,
// Customize Controls and Graphics/Sound Setup. A change reaches the player's own bike at once.
#include "shell/menu.h"

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "net/net_client.h"
#include "services/util/memory.h"
#include "shell/controls.h"
#include "shell/menu_local.h"
#include "shell/menu_screens.h"
#include "shell/screen_capture.h"
#include "shell/settings.h"
#include "shell/skins.h"
#include "shell/stability.h"
#include "shell/startup.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Handles keys for the setup screens: each handler takes a key code, looks at menu_selected and
// either changes the matching entry in settings or moves to another screen. Changes that affect
// riding are then pushed to the player's bike, through menu_apply_options_to_own_bike or a single
// bike setter. Rider and bike looks instead raise net_info_changed. Most rows are found by
// subtracting the screen's first row constant from the selected item and indexing a table, so the
// order of the item constants and of those tables must stay in step.
static const int32_t STAR = 42; // '*' on the Stability slider opens the stability screen

// By the "Stop Wheelies" index: "No", "Yes", "Front Only".
static const int stop_wheelies_modes[3] = {STOP_WHEELIES_NONE, STOP_WHEELIES_BOTH,
                                           STOP_WHEELIES_FRONT};

// The first switch finishes the rows that open screens, edit text or need extra steps, and returns
// from each of them. Only the rider-aid choices get past it, to the choices array and the second
// switch.
void menu_key_bike_setup(int32_t code)
{
    int item = menu_selected;
    Bike *bike = menu_own_bike();
    switch (item) {
    case BIKE_SETUP_ITEM_BACK:
        if (menu_item_pressed(code))
            menu_go(MENU_MAIN);
        return;
    case BIKE_SETUP_ITEM_SUSPENSION:
        if (menu_item_pressed(code))
            menu_go(MENU_SUSPENSION);
        return;
    case BIKE_SETUP_ITEM_ADVANCED_STABILITY:
        if (menu_item_pressed(code))
            menu_go(MENU_STABILITY);
        return;
    case BIKE_SETUP_ITEM_BIKE: {
        // The index is kept from before the key so that the bike skins are listed again only when
        // another bike was really chosen, not on each key that reaches this row.
        int before = settings.bike.index;
        widget_choice_key(&settings.bike, code);
        if (settings.bike.index != before)
            menu_list_bike_skins();
        net_info_changed = 1;
        return;
    }
    case BIKE_SETUP_ITEM_NAME:
        widget_text_key(&settings.name, code);
        net_info_changed = 1;
        return;
    case BIKE_SETUP_ITEM_NUMBER:
        widget_text_key(&settings.number, code);
        net_info_changed = 1;
        return;
    case BIKE_SETUP_ITEM_RIDER_TEXTURE:
        menu_choice_or_chooser(&settings.rider_texture, code, "Choose Riding Gear");
        net_info_changed = 1;
        return;
    case BIKE_SETUP_ITEM_HEAD_TEXTURE:
        menu_choice_or_chooser(&settings.head_texture, code, "Choose Helmet");
        net_info_changed = 1;
        return;
    case BIKE_SETUP_ITEM_BIKE_TEXTURE:
        menu_choice_or_chooser(&settings.bike_texture, code, "Choose Bike Graphics");
        net_info_changed = 1;
        return;
    case BIKE_SETUP_ITEM_WHEEL_TEXTURE:
        menu_choice_or_chooser(&settings.wheel_texture, code, "Choose Wheel Graphics");
        net_info_changed = 1;
        return;
    case BIKE_SETUP_ITEM_STABILITY: {
        // The star is tested before the slider sees the key, so opening the stability screen
        // leaves the slider's value alone.
        if (code == STAR) {
            menu_go(MENU_STABILITY);
            return;
        }
        // Only the whole part of the slider counts: going from 3.2 to 3.7 does not call
        // bike_options_from_stability, while going from 3.7 to 4.0 calls it with 4.
        int before = (int)settings.stability.value;
        widget_slider_key(&settings.stability, code);
        if ((int)settings.stability.value != before)
            bike_options_from_stability((int)settings.stability.value);
        menu_apply_options_to_own_bike();
        return;
    }
    case BIKE_SETUP_ITEM_AUTO_CLUTCH_RPMS:
    case BIKE_SETUP_ITEM_BRAKE_TORQUE:
    case BIKE_SETUP_ITEM_REAR_BRAKE_TORQUE:
    case BIKE_SETUP_ITEM_MAX_DAB_SPEED: {
        // The array is indexed by distance from the auto clutch item, so the four item constants
        // must be consecutive and in this order.
        SettingNumber *const sliders[] = {&settings.auto_clutch_rpms, &settings.brake_torque,
                                          &settings.rear_brake_torque, &settings.max_dab_speed};
        widget_slider_key(sliders[item - BIKE_SETUP_ITEM_AUTO_CLUTCH_RPMS], code);
        menu_apply_options_to_own_bike();
        return;
    }
    }

    // The rider-aid choices, each with its setter for the own bike.
    SettingChoice *const choices[] = {
        &settings.arcade,        &settings.front_brake,      &settings.rear_brake,
        &settings.stop_wheelies, &settings.auto_shift,       &settings.auto_dab,
        &settings.sticky_dab,    &settings.reverse_steering, &settings.lean_indicator,
    };
    // The distance from the Arcade item picks the choice: Arcade gives 0, and the lean indicator,
    // last in the array, gives 8. An item outside that span is ignored.
    int c = item - BIKE_SETUP_ITEM_ARCADE;
    if (c < 0 || c >= (int)(sizeof choices / sizeof choices[0]))
        return;
    SettingChoice *choice = choices[c];
    widget_choice_key(choice, code);
    // Without a bike of one's own the setting has still changed above; only the call to the bike
    // is left out.
    if (!bike)
        return;
    int index = choice->index;
    // Sticky dab, reverse steering and the lean indicator have no case here: for them the changed
    // setting is all there is to do.
    switch (item) {
    case BIKE_SETUP_ITEM_ARCADE:
        // While net_no_arcade is set the bike gets 0 whatever was chosen, but settings.arcade
        // keeps the player's choice.
        bike_set_arcade(bike, net_no_arcade ? 0 : index);
        break;
    case BIKE_SETUP_ITEM_FRONT_BRAKE:
        bike_set_front_antilock(bike, index);
        break;
    case BIKE_SETUP_ITEM_REAR_BRAKE:
        bike_set_rear_antilock(bike, index);
        break;
    case BIKE_SETUP_ITEM_STOP_WHEELIES:
        // The index selects from a table of three modes, so it is checked before the lookup.
        if (index >= 0 && index < 3)
            bike_set_stop_wheelies(bike, stop_wheelies_modes[index]);
        break;
    case BIKE_SETUP_ITEM_AUTO_SHIFT:
        bike_set_auto_shift(bike, index);
        break;
    case BIKE_SETUP_ITEM_AUTO_DAB:
        bike_set_auto_dab(bike, index);
        break;
    }
}

// The slider is found through the member pointers in menu_suspension_sliders, whose entry 0
// belongs to SUSPENSION_ITEM_SLIDER_1. After the key the options as a whole are applied to the
// bike, not just the one that moved.
void menu_key_suspension(int32_t code)
{
    int item = menu_selected;
    if (item == SUSPENSION_ITEM_BACK) {
        if (menu_item_pressed(code))
            menu_go(MENU_BIKE_SETUP);
        return;
    }
    if (item < SUSPENSION_ITEM_SLIDER_1 || item >= SUSPENSION_ITEMS)
        return;
    widget_slider_key(&(settings.*menu_suspension_sliders[item - SUSPENSION_ITEM_SLIDER_1]), code);
    menu_apply_options_to_own_bike();
}

static void set_roll_limit_degrees(Bike *bike, float degrees)
{
    // The slider holds degrees and the bike takes radians: 90 degrees becomes about 1.571.
    bike_set_roll_limit_angle(bike, degrees * (float)M_PI / 180.0f);
}

// What each Advanced Stability Setup slider sets on the bike, in item order.
static void (*const stability_setters[STABILITY_ITEMS - STABILITY_ITEM_SLIDER_1])(Bike *, float) = {
    bike_set_leveling,
    bike_set_roll_damping,
    set_roll_limit_degrees,
    bike_set_roll_limit_factor,
    bike_set_steering_damping,
    bike_set_steering_strength,
    bike_set_max_steering_force,
    bike_set_direct_steering,
    bike_set_slow_damping_speed,
    bike_set_slow_damping_factor,
    bike_set_land_damping_falloff,
    bike_set_land_damping_factor,
};

// The same index k picks the slider from menu_stability_sliders and its setter from
// stability_setters, so a row added or moved in one table must be added or moved in the other.
// Only that one setter is called, unlike on the suspension screen.
void menu_key_stability(int32_t code)
{
    int item = menu_selected;
    if (item == STABILITY_ITEM_BACK) {
        if (menu_item_pressed(code))
            menu_go(MENU_BIKE_SETUP);
        return;
    }
    if (item < STABILITY_ITEM_SLIDER_1 || item >= STABILITY_ITEMS)
        return;
    int k = item - STABILITY_ITEM_SLIDER_1;
    SettingNumber *number = &(settings.*menu_stability_sliders[k]);
    widget_slider_key(number, code);
    if (Bike *bike = menu_own_bike())
        stability_setters[k](bike, (float)number->value);
}

void menu_key_controls(int32_t code)
{
    int item = menu_selected;
    if (item == CONTROLS_ITEM_BACK) {
        if (menu_item_pressed(code))
            menu_go(MENU_MAIN);
        return;
    }
    if (item < CONTROLS_ITEM_ROW_1 || item >= CONTROLS_ITEMS)
        return;
    // Enter starts a capture wherever the mouse is, but the left button does so only over the
    // row's own rect, so a click elsewhere does not rebind the selected control.
    SettingBinding *binding = &(settings.*menu_control_rows[item - CONTROLS_ITEM_ROW_1]);
    // Space is a key one may want to bind, so it does not start a capture.
    if (menu_is_enter(code) ||
        (menu_is_key(code, menu_keys.cursor_left) && widget_mouse_in_rect(&binding->rect)))
        menu_capture_control(binding);
}

// One row of the graphics screen that needs only its setting stepped. Exactly one of the two
// member pointers is set and the other is null; the loop in menu_key_graphics tests number first
// to tell a slider from a choice.
struct GraphicsSetting {
    int item;
    SettingNumber Settings::*number; // or
    SettingChoice Settings::*choice;
};

// Stepping the video mode row only selects a mode; the window changes when the apply row is
// pressed. Rows without steps of their own are looked up in the table at the end.
void menu_key_graphics(int32_t code)
{
    int item = menu_selected;
    switch (item) {
    case GRAPHICS_ITEM_BACK:
        if (menu_item_pressed(code))
            menu_go(MENU_MAIN);
        return;
    case GRAPHICS_ITEM_VIDEO_MODE:
        widget_choice_key(&settings.video_mode, code);
        return;
    case GRAPHICS_ITEM_APPLY_MODE: {
        if (!menu_item_pressed(code))
            return;
        // The range check comes first because the mode also indexes video_mode_sizes below.
        int mode = settings.video_mode.index;
        if (mode < 0 || mode >= settings.video_mode.count)
            return;
        // Mode 1 is the windowed one and takes its size from xres and yres. The others are full
        // screen with the width and height from video_mode_sizes, and without that table the
        // window is left as it is.
        if (main_window) {
            if (mode == 1)
                kova_window_set_mode(main_window, xres, yres, 0);
            else if (video_mode_sizes)
                kova_window_set_mode(main_window, video_mode_sizes[mode][0],
                                     video_mode_sizes[mode][1], KOVA_WINDOW_FULLSCREEN);
        }
        current_video_mode = mode;
        return;
    }
    case GRAPHICS_ITEM_ROOST_DENSITY:
        widget_slider_key(&settings.roost_density, code);
        // The roost code reads its own integer, so the slider is copied at once, with the fraction
        // dropped: 12.9 gives 12.
        roost_frequency = (int)settings.roost_density.value;
        return;
    }
    // The rest but the roost only step; what they tune reads them where it is used, or at the
    // next start.
    static const GraphicsSetting steps[] = {
        {GRAPHICS_ITEM_GROUND_DETAIL, &Settings::ground_detail, nullptr},
        {GRAPHICS_ITEM_GROUND_TEXTURE_DETAIL, &Settings::ground_texture_detail, nullptr},
        {GRAPHICS_ITEM_GROUND_TEXTURE_DIM, nullptr, &Settings::ground_texture_dim},
        {GRAPHICS_ITEM_GROUND_MIPMAPS, nullptr, &Settings::ground_mipmaps},
        {GRAPHICS_ITEM_USE_FBO, nullptr, &Settings::use_fbo},
        {GRAPHICS_ITEM_USE_SHADER, nullptr, &Settings::use_shader},
        {GRAPHICS_ITEM_MODEL_DETAIL, &Settings::model_detail, nullptr},
        {GRAPHICS_ITEM_MODEL_TEXTURE_DETAIL, &Settings::model_texture_detail, nullptr},
        {GRAPHICS_ITEM_LENS_FLARE, nullptr, &Settings::lens_flare},
        {GRAPHICS_ITEM_HIDE_RIDER, nullptr, &Settings::hide_rider},
        {GRAPHICS_ITEM_RIGID_CAMERA, nullptr, &Settings::rigid_camera},
        {GRAPHICS_ITEM_FOV, &Settings::fov, nullptr},
        {GRAPHICS_ITEM_FIRST_PERSON_HEIGHT, &Settings::first_person_height, nullptr},
        {GRAPHICS_ITEM_FIRST_PERSON_ANGLE, &Settings::first_person_angle, nullptr},
        {GRAPHICS_ITEM_VOLUME, &Settings::volume, nullptr},
    };
    for (const GraphicsSetting &step : steps) {
        if (step.item != item)
            continue;
        if (step.number)
            widget_slider_key(&(settings.*step.number), code);
        else
            widget_choice_key(&(settings.*step.choice), code);
    }
}
