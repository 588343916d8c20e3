// Widgets without a window: the settings' defaults and ranges, the keys of each widget kind,
// the hit tests, the setters, and the layout the frames and draw functions give.
#include "platform/kova.h"
#include "shell/controls.h"
#include "shell/frame_loop.h"
#include "shell/menu.h"
#include "shell/scene.h"
#include "shell/settings.h"
#include "shell/widgets.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string>
#include <vector>

namespace {

// These codes are loaded into menu_keys before each Widgets test, so a test's key press and the
// widgets' comparison use the same value.
const int32_t LEFT = 0x1050, RIGHT = 0x104f, ENTER = 0x1028, KEYPAD_ENTER = 0x1058;
// CLICK reaches the widgets as an ordinary key code, with the position taken from cursor_x and
// cursor_y. OTHER_KEY is not put into menu_keys, so it serves as a key that a choice must ignore.
const int32_t CLICK = KOVA_MOUSE_LEFT, OTHER_KEY = 0x1004;

// The widget functions read the global menu_keys and cursor position, so both are set again before
// each test. Nothing is restored afterwards: a test outside this fixture has to set the globals it
// reads.
struct Widgets : ::testing::Test {
    void SetUp() override
    {
        // Clearing the whole record first keeps a key set by an earlier test from surviving in a
        // member that is not assigned below.
        menu_keys = MenuKeys{};
        menu_keys.left = LEFT;
        menu_keys.right = RIGHT;
        menu_keys.enter = ENTER;
        menu_keys.keypad_enter = KEYPAD_ENTER;
        menu_keys.cursor_left = CLICK;
        // Far outside the rects used here, so a test that does not place the cursor cannot click a
        // widget by accident.
        cursor_x = cursor_y = -1000;
    }
};

// Reads the global settings directly and so needs them unchanged by other tests in the same
// process. That is why the tests below copy a setting before they press keys on it, set it or draw
// it.
TEST(Settings, NumbersHaveTheirDefaultsStepsAndRanges)
{
    struct Row {
        const SettingNumber *number;
        const char *label;
        double value, step, min, max;
    } rows[] = {
        {&settings.laps, "Laps", 5, 1, 0, 50},
        {&settings.minutes, "Minutes", 0, 1, 0, 60},
        {&settings.ghost_fade_distance, "Ghost Fade Distance", 10, 1, 0, 40},
        {&settings.stability, "Stability", 100, 1, 0, 100},
        {&settings.auto_clutch_rpms, "Auto Clutch RPMs", 5000, 100, 0, 5000},
        {&settings.brake_torque, "Braking Torque (Front)", 250, 10, 0, 500},
        {&settings.rear_brake_torque, "Braking Torque (Rear)", 250, 10, 0, 500},
        {&settings.max_dab_speed, "Max Dab Speed (MPH)", 20, 1, 10, 20},
        {&settings.fork_compression_adjustment, "Fork Compression Damping", 50, 1, 0, 100},
        {&settings.fork_rebound_adjustment, "Fork Rebound Damping", 50, 1, 0, 100},
        {&settings.fork_spring_rate_adjustment, "Fork Spring Rate", 50, 1, 0, 100},
        {&settings.fork_preload_adjustment, "Fork Preload", 50, 1, 0, 100},
        {&settings.fork_oil_level_adjustment, "Fork Oil Level", 50, 1, 0, 100},
        {&settings.shock_compression_adjustment, "Shock Compression Damping", 50, 1, 0, 100},
        {&settings.shock_rebound_adjustment, "Shock Rebound Damping", 50, 1, 0, 100},
        {&settings.shock_spring_rate_adjustment, "Shock Spring Rate", 50, 1, 0, 100},
        {&settings.shock_preload_adjustment, "Shock Preload", 50, 1, 0, 100},
        {&settings.front_sprocket_adjustment, "Countershaft Sprocket", 0, 1, -2, 2},
        {&settings.rear_sprocket_adjustment, "Rear Sprocket", 0, 1, -2, 2},
        {&settings.rider_yspring, "Rider Vertical Spring", 50, 1, 0, 100},
        {&settings.rider_ydamping, "Rider Vertical Damping", 50, 1, 0, 100},
        {&settings.rider_zspring, "Rider Forward Spring", 50, 1, 0, 100},
        {&settings.rider_zdamping, "Rider Forward Damping", 50, 1, 0, 100},
        {&settings.rider_mass_distribution, "Rider Mass Distribution", 0.33, 0.01, 0.33, 0.5},
        {&settings.leveling, "Leveling", 20, 1, 0, 100},
        {&settings.roll_damping, "Roll Damping", 60, 1, 0, 100},
        {&settings.roll_limit_angle, "Roll Limit Angle", 45, 1, 0, 180},
        {&settings.roll_limit_factor, "Roll Limit Factor", 10, 1, 0, 64},
        {&settings.steering_damping, "Steering Damping", 45, 1, 0, 100},
        {&settings.steering_strength, "Steering Strength", 75, 1, 0, 100},
        {&settings.max_steering_force, "Max Steering Force", 400, 5, 0, 1000},
        {&settings.direct_steering, "Direct Steering", 1, 0.125, 0, 1},
        {&settings.slow_damping_speed, "Slow Damping Speed", 40, 1, 0, 100},
        {&settings.slow_damping_factor, "Slow Damping Factor", 2, 0.25, 1, 10},
        {&settings.land_damping_falloff, "Landing Damping Falloff", 0.25, 0.0625, 0, 0.5},
        {&settings.land_damping_factor, "Landing Damping Factor", 2, 0.25, 1, 3},
        {&settings.ground_detail, "Ground Geometric Detail", 50, 1, 0, 100},
        {&settings.ground_texture_detail, "Ground Texture Levels", 9, 1, 0, 10},
        {&settings.model_detail, "Model Geometric Detail", 50, 1, 0, 100},
        {&settings.model_texture_detail, "Model Texture Detail", 9, 1, 0, 10},
        {&settings.roost_density, "Roost Density", 250, 10, 0, 1000},
        {&settings.fov, "Field Of View", 110, 1, 10, 170},
        {&settings.first_person_height, "1st Person Height", 0, 0.03125, 0, 1},
        {&settings.first_person_angle, "1st Person Angle", 0, 1, 0, 40},
        {&settings.volume, "Volume", 10, 1, 0, 10},
    };
    for (const Row &row : rows) {
        const SettingNumber &n = *row.number;
        EXPECT_STREQ(n.label, row.label);
        // Exact comparison of doubles works because nothing has been calculated yet: 0.33 here and
        // the 0.33 in the settings are the same double. After a key press this no longer holds,
        // see the slider test.
        EXPECT_EQ(n.value, row.value) << row.label;
        EXPECT_EQ(n.step, row.step) << row.label;
        EXPECT_EQ(n.min, row.min) << row.label;
        EXPECT_EQ(n.max, row.max) << row.label;
        // A left edge of -1 marks a rect that no draw function has filled. Drawing a global
        // setting instead of a copy before this test would break the check.
        EXPECT_EQ(n.rect.x0, -1) << "not drawn yet: " << row.label;
    }
}

// Copies the names into strings so that EXPECT_EQ compares and prints their text instead of their
// addresses. Each of the first count entries must be a real string, because a std::string cannot
// be made from null.
std::vector<std::string> names_of(const SettingChoice &choice)
{
    return std::vector<std::string>(choice.choices, choice.choices + choice.count);
}

TEST(Settings, ChoicesHaveTheirEntriesAndDefaults)
{
    using Names = std::vector<std::string>;
    const Names no_yes = {"No", "Yes"};
    struct Row {
        const SettingChoice *choice;
        const char *label;
        Names names;
        // The default is given by name and not by index, so the table also catches an entry that
        // was moved while the index stayed the same.
        const char *chosen;
    } rows[] = {
        {&settings.skill, "Robot Skill", {"Novice", "Amateur", "Expert"}, "Novice"},
        {&settings.record, "Record Demo", no_yes, "No"},
        {&settings.time_trial_abort, "Backing Up Aborts Attempt", no_yes, "Yes"},
        {&settings.playback_mode,
         "Playback Mode",
         {"Playback Only", "Race Against"},
         "Playback Only"},
        {&settings.arcade, "Arcade Physics", no_yes, "Yes"},
        {&settings.front_brake, "Front Brake", {"Normal", "Antilock"}, "Antilock"},
        {&settings.rear_brake, "Rear Brake", {"Normal", "Antilock"}, "Normal"},
        {&settings.stop_wheelies, "Stop Wheelies", {"No", "Yes", "Front Only"}, "No"},
        {&settings.auto_shift, "Automatic Shifting", no_yes, "Yes"},
        {&settings.auto_dab, "Dab When Stopped", no_yes, "Yes"},
        {&settings.sticky_dab, "Sticky Sit/Dab", no_yes, "No"},
        {&settings.reverse_steering, "Reversed Steering", no_yes, "Yes"},
        {&settings.lean_indicator, "Lean Indicator", no_yes, "Yes"},
        {&settings.ground_texture_dim,
         "Ground Texture Resolution",
         {"32x32", "64x64", "128x128", "256x256", "512x512", "1024x1024"},
         "128x128"},
        {&settings.ground_mipmaps, "Enable Ground Mipmaps", no_yes, "Yes"},
        {&settings.use_fbo, "Use Framebuffer Objects", no_yes, "Yes"},
        {&settings.use_shader, "Use Shader Programs", no_yes, "Yes"},
        {&settings.lens_flare, "Enable Lens Flares", no_yes, "Yes"},
        {&settings.hide_rider, "Hide 1st Person Rider", no_yes, "No"},
        {&settings.rigid_camera, "Rigid 3rd person camera", no_yes, "No"},
    };
    for (const Row &row : rows) {
        EXPECT_STREQ(row.choice->label, row.label);
        EXPECT_EQ(names_of(*row.choice), row.names) << row.label;
        // The std::string on the right makes this a comparison of text; two plain char pointers
        // would be compared by address. The index must be below count, as it is used without a
        // check.
        EXPECT_EQ(row.choice->choices[row.choice->index], std::string(row.chosen)) << row.label;
    }
    // For the bikes just the count, the default and one position are pinned. A bike inserted ahead
    // of position 12 shifts dn250f_se(2006) and fails here even when the count has been adjusted.
    EXPECT_EQ(settings.bike.count, 17);
    EXPECT_STREQ(settings.bike.choices[settings.bike.index], "av250(2009)");
    EXPECT_STREQ(settings.bike.choices[12], "dn250f_se(2006)");
    // These lists start without entries, so they cannot go into the table above: reading
    // choices[index] there would go through a null pointer. Count 0 with index 0 is the state that
    // the key handler and the setter must cope with.
    for (const SettingChoice *run_time : {&settings.video_mode, &settings.rider_texture,
                                          &settings.head_texture, &settings.bike_texture,
                                          &settings.wheel_texture, &track_choice}) {
        EXPECT_EQ(run_time->choices, nullptr) << run_time->label << ": filled at start-up";
        EXPECT_EQ(run_time->count, 0);
        EXPECT_EQ(run_time->index, 0);
    }
}

TEST(Settings, GatesAreEmptyExceptFiveRobotsAroundTheHumanAtGateTwenty)
{
    // One digit per gate, so that a failure prints the whole line-up at once. Characters 18, 19,
    // 21, 22 and 23 are 2, the index of Robot, and character 20 is 1, the index of Human.
    std::string line_up;
    for (int i = 0; i < MAX_RIDERS; i++) {
        const SettingChoice &gate = settings.slot[i];
        // Labels count from 1 while the array counts from 0: slot[19] is "Gate 20".
        EXPECT_EQ(gate.label, "Gate " + std::to_string(i + 1));
        const std::vector<std::string> names = {"Empty", "Human", "Robot", "Robot (2 stroke)",
                                                "Robot (4 stroke)"};
        EXPECT_EQ(names_of(gate), names);
        // One character per gate is enough because the indices run from 0 to 4; a tenth or later
        // entry in the list would no longer map to a digit.
        line_up += (char)('0' + gate.index);
    }
    EXPECT_EQ(line_up, "0000000000000000022122200000000000000000");
}

TEST(Settings, TextsAndBindingsHaveTheirDefaults)
{
    struct TextRow {
        const SettingText *text;
        const char *label;
        // max_length counts characters without the terminating zero, so a buffer needs at least
        // one byte more. With insert_mode 0 a typed character replaces the one at the cursor, with
        // 1 it pushes the rest to the right.
        int max_length, insert_mode;
    } texts[] = {
        {&settings.name, "Name", 63, 1},
        {&settings.number, "Number", 3, 0},
        {&settings.server_name, "Server", 127, 1},
        {&console_line, "> ", 119, 1},
    };
    for (const TextRow &row : texts) {
        EXPECT_STREQ(row.text->label, row.label);
        EXPECT_EQ(row.text->max_length, row.max_length) << row.label;
        EXPECT_EQ(row.text->insert_mode, row.insert_mode) << row.label;
        EXPECT_EQ(row.text->cursor, 0) << row.label;
        // A default longer than max_length would start the field in a state that typing cannot
        // produce.
        EXPECT_LE((int)strlen(row.text->buffer), row.max_length) << row.label;
    }
    EXPECT_STREQ(settings.number.buffer, "999");
    // For the name and the server any text will do, as long as the field does not start empty;
    // their wording can change without touching this test.
    EXPECT_GT(strlen(settings.name.buffer), 0u);
    EXPECT_GT(strlen(settings.server_name.buffer), 0u);
    EXPECT_STREQ(console_line.buffer, "");

    struct BindingRow {
        const SettingBinding *binding;
        const char *label, *key;
    } bindings[] = {
        {&settings.throttle_key, "Throttle", "x"},
        {&settings.front_brake_key, "Front Brake", "c"},
        {&settings.rear_brake_key, "Rear Brake", "v"},
        {&settings.left_key, "Left", "left"},
        {&settings.right_key, "Right", "right"},
        {&settings.clutch_key, "Clutch", "z"},
        {&settings.upshift_key, "Upshift", "up"},
        {&settings.downshift_key, "Downshift", "down"},
        {&settings.dab_key, "Sit/Dab", "right ctrl"},
        {&settings.back_up_key, "Back up", "b"},
        {&settings.lean_forward_key, "Lean Forward", "n"},
        {&settings.lean_backward_key, "Lean Backward", "m"},
        {&settings.pause_key, "Pause", "pause"},
        {&settings.step_key, "Step", "."},
        {&settings.rewind_key, "Rewind", "\\"},
        {&settings.skip_key, "Skip", "/"},
        {&settings.prev_key, "Previous Bike", "["},
        {&settings.next_key, "Next Bike", "]"},
        {&settings.console_key, "Chat", "t"},
        {&settings.screenshot_key, "Screenshot", "s"},
    };
    for (const BindingRow &row : bindings) {
        EXPECT_STREQ(row.binding->label, row.label);
        EXPECT_STREQ(row.binding->key_name, row.key) << row.label;
        // By default each binding here is a key with no axis attached. The range 0 to 1 is still
        // filled in, so axis_min and axis_max alone do not tell whether an axis is bound.
        EXPECT_EQ(row.binding->axis_name, nullptr) << row.label;
        EXPECT_EQ(row.binding->axis, nullptr);
        EXPECT_EQ(row.binding->axis_min, 0.0f);
        EXPECT_EQ(row.binding->axis_max, 1.0f);
    }
}

// The four edges do not belong to a rect: x 10 is the left edge of a, so (10,25) misses a and
// falls through to b. Where a and b overlap, as at (15,25), the earlier one in the list wins.
TEST_F(Widgets, HitTestsCountOnlyStrictlyInsideAndNeverAHiddenRect)
{
    WidgetRect hidden = {5, 5, 9, 9};
    // Elsewhere in these tests a hidden rect has -1 in all four corners. The point (-1,-1) below
    // would hit such a rect if edges counted.
    widget_clear_rect(&hidden);
    WidgetRect a = {10, 20, 30, 40}, b = {0, 0, 100, 100};
    // The list ends at the null pointer, and the result is a position in it. A hidden rect keeps
    // its place, so a is 1 and b is 2 although entry 0 cannot be hit.
    WidgetRect *const list[] = {&hidden, &a, &b, nullptr};
    struct Case {
        int x, y;
        int in_a;
        int hit;
    } cases[] = {
        {-1, -1, 0, -1}, {0, 0, 0, -1},  {15, 25, 1, 1},  {11, 21, 1, 1}, {29, 39, 1, 1},
        {10, 25, 0, 2},  {30, 25, 0, 2}, {15, 20, 0, 2},  {15, 40, 0, 2}, {100, 50, 0, -1},
    };
    for (const Case &c : cases) {
        cursor_x = c.x;
        cursor_y = c.y;
        EXPECT_EQ(widget_mouse_in_rect(&a), c.in_a) << c.x << "," << c.y;
        EXPECT_EQ(widget_hit_test(list), c.hit) << c.x << "," << c.y;
    }
    // A list holding just the terminator and a missing list both mean that nothing was hit.
    WidgetRect *const empty[] = {nullptr};
    EXPECT_EQ(widget_hit_test(empty), -1);
    EXPECT_EQ(widget_hit_test(nullptr), -1);
}

// The keys act wherever the cursor is, which is why they are tried at x -1000. A click needs the
// cursor strictly inside: x 20 acts, while x 50 is the right edge and does not. The arrows and
// letters do nothing even with the cursor on the button.
TEST_F(Widgets, ButtonsActOnEnterSpaceAndAClickInside)
{
    WidgetButton button = {"Start", {10, 10, 50, 30}};
    struct Case {
        int32_t key;
        int x;
        int acts;
    } cases[] = {
        {ENTER, -1000, 1}, {KEYPAD_ENTER, -1000, 1}, {32, -1000, 1}, {CLICK, 20, 1},
        {CLICK, 50, 0},    {LEFT, 20, 0},           {RIGHT, 20, 0}, {'a', 20, 0},
    };
    for (const Case &c : cases) {
        cursor_x = c.x;
        cursor_y = 20;
        EXPECT_EQ(widget_button_key(&button, c.key), c.acts) << std::hex << c.key << " at " << c.x;
    }
}

// Right, a click inside, Enter and Space go one entry forward, and Left goes one back. Both ends
// wrap: from 2 Right gives 0, from 0 Left gives 2. A drag leaves the choice alone, so moving the
// mouse with the button held does not run through the entries.
TEST_F(Widgets, ChoicesStepAndWrapBothWays)
{
    static const char *const names[] = {"a", "b", "c"};
    struct Case {
        int index;
        int32_t key;
        int inside;
        int after;
    } cases[] = {
        {0, RIGHT, 0, 1}, {2, RIGHT, 0, 0},     {2, CLICK, 1, 0},     {1, CLICK, 0, 1},
        {0, LEFT, 0, 2},  {1, LEFT, 0, 0},      {1, ENTER, 0, 2},     {1, KEYPAD_ENTER, 0, 2},
        {1, 32, 0, 2},    {1, OTHER_KEY, 1, 1}, {1, MENU_KEY_DRAG, 1, 1},
    };
    for (const Case &c : cases) {
        SettingChoice choice = {"Pick", names, 3, c.index, {0, 0, 100, 20}};
        // The row spans x 0 to 100, so 50 is inside and 150 outside.
        cursor_x = c.inside ? 50 : 150;
        cursor_y = 10;
        widget_choice_key(&choice, c.key);
        EXPECT_EQ(choice.index, c.after) << "from " << c.index << " key " << std::hex << c.key;
    }
    // Without entries there is nothing to wrap to: Left would otherwise leave index -1, and a
    // remainder by count would divide by zero.
    SettingChoice empty = {"Riding Gear", nullptr, 0, 0, {0, 0, 100, 20}};
    widget_choice_key(&empty, LEFT);
    EXPECT_EQ(empty.index, 0) << "an empty list keeps index 0";
    widget_choice_key(&empty, RIGHT);
    EXPECT_EQ(empty.index, 0);
}

// A 0..100 slider whose bar runs from x 100 to 300 of a row from 0 to 300.
SettingNumber slider(double value, double step = 1, double min = 0, double max = 100)
{
    // The bar is 200 pixels wide for a range of 100, so with the default range a pixel is worth
    // 0.5 and x 200 means 50. The right ends of row and bar are the same, x 300.
    return {"Slide", value, step, min, max, {0, 0, 300, 20}, 100, 300};
}

// The new value is rounded to float and then stored as a double. One step up from 47.4 must
// therefore equal the float nearest to 48.4, which differs from the double 48.4.
TEST_F(Widgets, SlidersStepDragAndClampInSinglePrecision)
{
    // With step 10, x 110 is (110 - 100) / 200 * 100 = 5, exactly half a step, and gives 10; x 109
    // is 4.5 and gives 0. Left of the bar there are 15 pixels of slack: x 85 still sets the
    // minimum, x 84 changes nothing. With min equal to max, both stepping and clicking must leave
    // the value at 3.
    struct Case {
        const char *what;
        SettingNumber number;
        int32_t key;
        int x;
        double after;
    } cases[] = {
        {"step right", slider(47.4), RIGHT, 0, (double)(float)48.4},
        {"step left", slider(47.4), LEFT, 0, (double)(float)46.4},
        {"left at the minimum", slider(0), LEFT, 0, 0},
        {"right at the maximum", slider(100), RIGHT, 0, 100},
        {"mass distribution up", slider(0.33, 0.01, 0.33, 0.5), RIGHT, 0, (double)(float)0.34},
        {"click the middle", slider(0), CLICK, 200, 50},
        {"drag the middle", slider(0), MENU_KEY_DRAG, 200, 50},
        {"half way between steps takes the upper", slider(0, 10), CLICK, 110, 10},
        {"just below half way", slider(0, 10), CLICK, 109, 0},
        {"near the bar's end", slider(0), CLICK, 290, 95},
        {"the bar's left end", slider(60), CLICK, 100, 0},
        {"within 15 pixels left of the bar", slider(60), CLICK, 85, 0},
        {"more than 15 pixels left of the bar", slider(60), CLICK, 84, 60},
        // The row ends where the bar does, so a click past the bar's end is outside the row.
        {"on the bar's end", slider(60), CLICK, 300, 60},
        {"a drag 10 pixels past the bar's end", slider(60), MENU_KEY_DRAG, 310, 60},
        {"another key", slider(60), ENTER, 200, 60},
        {"a slider without a range", slider(3, 1, 3, 3), RIGHT, 0, 3},
        {"a click on a slider without a range", slider(3, 1, 3, 3), CLICK, 250, 3},
    };
    // Not const: the key handler changes the number inside the row itself, and each row is used
    // once.
    for (Case &c : cases) {
        cursor_x = c.x;
        cursor_y = 10;
        widget_slider_key(&c.number, c.key);
        EXPECT_EQ(c.number.value, c.after) << c.what;
    }
}

// One key press on a field: the text and cursor before it, and what both must be after it. Keeping
// the cursor in the table matters because a key such as Left changes nothing else.
struct TextCase {
    const char *what;
    const char *before;
    int max_length, insert, cursor;
    int32_t key;
    const char *after;
    int cursor_after;
};

// Characters from 32 to 126 are typed; 8 and 127 delete to the left and at the cursor; 9, 0xe9 and
// Enter are ignored. Inserting into a full field pushes the last character out: x at the start of
// abc, with a maximum of 3, gives xab. With the cursor already at the maximum there is no room,
// and the key does nothing.
TEST_F(Widgets, TextFieldsTypeMoveAndDelete)
{
    const TextCase cases[] = {
        {"overwrite at the start", "999", 3, 0, 0, '1', "199", 1},
        {"overwrite at the end of a short text", "12", 3, 0, 2, '3', "123", 3},
        {"a fourth character is ignored", "199", 3, 0, 3, '2', "199", 3},
        {"insert in the middle", "ac", 63, 1, 1, 'b', "abc", 2},
        {"insert into a full text drops the last", "abc", 3, 1, 0, 'x', "xab", 1},
        {"insert at the end of a full text is ignored", "abc", 3, 1, 3, 'x', "abc", 3},
        {"space is printable", "ab", 63, 1, 1, ' ', "a b", 2},
        {"backspace", "abc", 63, 1, 2, 8, "ac", 1},
        {"backspace at the start", "abc", 63, 1, 0, 8, "abc", 0},
        {"delete", "abc", 63, 1, 1, 127, "ac", 1},
        {"delete at the end", "abc", 63, 1, 3, 127, "abc", 3},
        {"left", "abc", 63, 1, 2, LEFT, "abc", 1},
        {"left at the start", "abc", 63, 1, 0, LEFT, "abc", 0},
        {"right", "abc", 63, 1, 2, RIGHT, "abc", 3},
        {"right at the end", "abc", 63, 1, 3, RIGHT, "abc", 3},
        {"a control character", "abc", 63, 1, 1, 9, "abc", 1},
        {"a character above 126", "abc", 63, 1, 1, 0xe9, "abc", 1},
        {"a key code", "abc", 63, 1, 1, ENTER, "abc", 1},
    };
    for (const TextCase &c : cases) {
        // The field edits this buffer in place, so it must be a writable array and not the literal
        // from the table. 64 bytes hold the longest max_length used here, 63, and the terminator.
        char buffer[64];
        snprintf(buffer, sizeof buffer, "%s", c.before);
        SettingText text = {"T", c.max_length, buffer, c.cursor, c.insert, {-1, -1, -1, -1}};
        widget_text_key(&text, c.key);
        EXPECT_STREQ(buffer, c.after) << c.what;
        EXPECT_EQ(text.cursor, c.cursor_after) << c.what;
    }
}

// A setter returns 1 when it took the text and 0 when it left the record as it was. Numbers out of
// range are taken and clamped: 500 becomes 170 and 5 becomes 10. Leading space and trailing
// letters are tolerated, and 95.5 is not rounded to the step of 1. Text that yields no finite
// number is refused, including 1e999, which overflows. NaN needs its own refusal, since comparing
// it with min and max is false both ways.
TEST_F(Widgets, SettersKeepTheRecordWhenTheTextDoesNotFit)
{
    struct Case {
        const char *text;
        int taken;
        double after;
    } cases[] = {
        {"500", 1, 170}, {"5", 1, 10},     {" 95.5x", 1, 95.5}, {"abc", 0, 110},
        {"", 0, 110},    {"nan", 0, 110},  {"inf", 0, 110},     {"-infinity", 0, 110},
        {"1e999", 0, 110},
    };
    for (const Case &c : cases) {
        // A fresh copy for each row, so a refused text has to show the default 110 and not the
        // result of the row before. The projection tests also count on the global staying at 110.
        SettingNumber fov = settings.fov;
        EXPECT_EQ(widget_number_set_from_text(&fov, c.text), c.taken) << c.text;
        EXPECT_EQ(fov.value, c.after) << c.text;
    }

    SettingChoice skill = settings.skill;
    EXPECT_EQ(widget_choice_set_by_name(&skill, "Expert"), 1);
    EXPECT_EQ(skill.index, 2);
    EXPECT_EQ(widget_choice_set_by_name(&skill, "expert"), 0) << "names compare case and all";
    // The refused name must leave the earlier choice, Expert, in place and not fall back to the
    // first entry.
    EXPECT_EQ(skill.index, 2);
    // A copy of a list with null choices and count 0: the search has to end before it reads an
    // entry.
    SettingChoice empty = track_choice;
    EXPECT_EQ(widget_choice_set_by_name(&empty, "Rabbit Hill"), 0);

    // Three characters and the terminator fill the array exactly, so the setter has to cut 12345
    // to 123 to stay inside it. Cutting still counts as taken.
    char buffer[4] = "999";
    SettingText number = {"Number", 3, buffer, 3, 0, {-1, -1, -1, -1}};
    EXPECT_EQ(widget_text_set(&number, "12345"), 1);
    EXPECT_STREQ(buffer, "123");
    EXPECT_EQ(widget_text_set(&number, "7"), 1);
    EXPECT_STREQ(buffer, "7");
    // The cursor began at 3. Left there, it would point past the end of the one-character text, so
    // it is pulled back to the new length.
    EXPECT_EQ(number.cursor, 1) << "the cursor stays within the text";
}

// The order of precedence is a running capture, then the key, then the axis, then None. The test
// takes the sources away one at a time and finally sets the capture, which wins over the rest.
TEST_F(Widgets, BindingRowsShowTheCaptureTheKeyTheAxisOrNone)
{
    SettingBinding binding = settings.throttle_key;
    char text[64];
    widget_binding_text(&binding, text, sizeof text);
    EXPECT_STREQ(text, "x");
    binding.key_name = nullptr;
    binding.axis_name = "joystick-1-y";
    // Both axis cases start from the same slightly negative axis_min, as a stick that does not
    // rest at exactly zero would give. The direction shown must therefore depend on axis_max:
    // -0.9375 reads as Negative, 0 as Positive.
    binding.axis_min = -0.0625f;
    binding.axis_max = -0.9375f;
    widget_binding_text(&binding, text, sizeof text);
    EXPECT_STREQ(text, "joystick-1-y (Negative)");
    binding.axis_max = 0.0f;
    widget_binding_text(&binding, text, sizeof text);
    EXPECT_STREQ(text, "joystick-1-y (Positive)");
    binding.axis_name = nullptr;
    widget_binding_text(&binding, text, sizeof text);
    EXPECT_STREQ(text, "None");
    // The capture is recognised by the binding's address, so it has to point at this very copy.
    capture_binding = &binding;
    widget_binding_text(&binding, text, sizeof text);
    EXPECT_STREQ(text, "<<PRESS A KEY>>");
    // The global must not outlive the local binding it points to; later calls would compare
    // against a dead address.
    capture_binding = nullptr;
}

TEST(Projection, TheFieldOfViewSpansTheWidthOfTheFourByThreeArea)
{
    // Half of the default field of view of 110 degrees. The view's half sizes are measured at
    // distance 1, so the half width of a 4:3 window is the tangent of that half angle.
    const float t = tanf(55.0f * (float)M_PI / 180.0f);
    view_set_projection(1200, 900);
    EXPECT_FLOAT_EQ(view_half_width, t);
    EXPECT_FLOAT_EQ(view_half_height, 0.75f * t);
    // Wider than 4:3, the height stays at 0.75 t and the width grows with the window: 0.75 t * 16
    // / 9 is about 1.33 t.
    view_set_projection(1600, 900);
    EXPECT_FLOAT_EQ(view_half_height, 0.75f * t) << "a wider window sees the same height";
    EXPECT_FLOAT_EQ(view_half_width, 0.75f * t * 16 / 9);
    // Narrower than 4:3, the width stays at t and the height grows instead: 960 / 640 gives 1.5 t.
    view_set_projection(640, 960);
    EXPECT_FLOAT_EQ(view_half_width, t);
    EXPECT_FLOAT_EQ(view_half_height, 1.5f * t);
}

// Rects the draw functions store, which need no GL context.
TEST_F(Widgets, MenuAreasFitTheWindowAndRectsFollowThePen)
{
    // The menu is 32 units high in a 4:3 area. At 1601x900 that area is 1200 wide, leaving 200.5
    // pixels on each side. The pen is the box's lower left corner and the box is one unit high:
    // its bottom is 1.125 * 28.125 = 31.6, its top 0.125 * 28.125 = 3.5, its right end 200.5 + 15
    // * 28.125 = 622.4, all cut to whole pixels. At 640x960 the area starts 240 pixels, or 16
    // units, further down, hence -17.125.
    struct Case {
        int w, h;
        float pen_x, pen_y, scale;
        WidgetRect button;
    } cases[] = {
        // Wide: the area fills the height, centred 200.5 pixels in; 900 / 32 pixels a unit.
        {1601, 900, 200.5f / 28.125f, -1.125f, 900.0f / 32, {200, 3, 622, 31}},
        {640, 480, 0, -1.125f, 15, {0, 1, 225, 16}},
        // Narrow: the area fills the width, centred down the window.
        {640, 960, 0, -17.125f, 15, {0, 241, 225, 256}},
    };
    for (const Case &c : cases) {
        // The window size and the projection have to describe the same window before the menu
        // begins, because the pen and scale are derived from them.
        window_width = c.w;
        window_height = c.h;
        view_set_projection(c.w, c.h);
        WidgetVec pen, scale;
        widget_begin_menu(32, 0, -1.125f, &pen, &scale);
        EXPECT_NEAR(pen.x, c.pen_x, 1e-4) << c.w << "x" << c.h;
        EXPECT_NEAR(pen.y, c.pen_y, 1e-4) << c.w << "x" << c.h;
        EXPECT_FLOAT_EQ(scale.x, c.scale);
        // Menu units run upwards and window pixels downwards, so the vertical scale is negative
        // and a negative pen y becomes a positive pixel row.
        EXPECT_FLOAT_EQ(scale.y, -c.scale);
        WidgetButton button = {"New Race", {-1, -1, -1, -1}};
        widget_draw_button(&button, 0, &pen, &scale, 15, 0);
        widget_end();
        EXPECT_EQ(button.rect.x0, c.button.x0) << c.w << "x" << c.h;
        EXPECT_EQ(button.rect.y0, c.button.y0);
        EXPECT_EQ(button.rect.x1, c.button.x1);
        EXPECT_EQ(button.rect.y1, c.button.y1);
    }

    // Back to 15 pixels a unit with no offset, since the last case above left a tall window
    // behind.
    window_width = 640;
    window_height = 480;
    view_set_projection(640, 480);
    WidgetVec pen, scale;
    widget_begin_menu(32, 0, -1.125f, &pen, &scale);
    // Moves add up: from (0, -1.125) by (2, -1.375) gives (2, -2.5). The slider's row is then x 2
    // * 15 = 30 to 22 * 15 = 330 and y 22.5 to 37.5, cut to 22 and 37.
    widget_translate(&pen, &scale, 2, -1.375f);
    EXPECT_FLOAT_EQ(pen.x, 2);
    EXPECT_FLOAT_EQ(pen.y, -2.5f);
    // Copies, because drawing stores the rect in the record and the defaults test expects the
    // global ones still undrawn.
    SettingNumber number = settings.volume;
    widget_draw_slider(&number, 1, &pen, &scale, 20, 0, 0.5f);
    SettingChoice choice = settings.skill;
    widget_draw_choice(&choice, 0, &pen, &scale, 10, 0, 0.5f);
    widget_end();
    EXPECT_EQ(number.rect.x0, 30);
    EXPECT_EQ(number.rect.x1, 330);
    EXPECT_EQ(number.rect.y0, 22);
    EXPECT_EQ(number.rect.y1, 37);
    EXPECT_EQ(number.bar_x0, (int)((2 + 10 + WIDGET_BORDER) * 15)) << "a border after the half";
    EXPECT_EQ(number.bar_x1, 330);
    EXPECT_EQ(choice.rect.x1, 180);
}

// With half sizes of zero the scale cannot be found by dividing, so it must come out as 0. Both
// globals stay zero afterwards; a test that draws has to call view_set_projection first.
TEST(Projection, FramesBeforeAnyProjectionHaveNoSize)
{
    view_half_width = view_half_height = 0;
    // Starting from 1 shows that the 0 below was written by the call.
    WidgetVec pen = {1, 1}, scale = {1, 1};
    widget_begin_menu(32, 3, -2, &pen, &scale);
    widget_end();
    EXPECT_EQ(scale.x, 0);
    WidgetButton button = {"x", {-1, -1, -1, -1}};
    widget_draw_button(&button, 0, &pen, &scale, 15, 0);
    // With a scale of 0 the button has no area. The cursor is put at the origin, where a collapsed
    // rect could lie, and still misses because edges do not count.
    cursor_x = cursor_y = 0;
    EXPECT_EQ(widget_mouse_in_rect(&button.rect), 0);
}

} // namespace
