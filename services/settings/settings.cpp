// The settings records with their labels, defaults and ranges. Numbers are given as value,
// step, min, max; choices name their entries and the default's index. The records live for the
// whole run; what the config file or the menus change stays until exit.
#include "services/settings/settings.h"

// Supplies the starting values of the whole settings table. Small constant functions each build
// one record from a label and its default, with the widget rect hidden until a drawing fills it
// in, and the table then lists the records in member order. Choice records point at the fixed name
// lists here, while text records point at writable buffers. The skin, video mode and track choices
// start without a list, so their index names nothing until start-up has filled them.
static constexpr const char *no_yes[] = {"No", "Yes"};
static constexpr const char *skill_names[] = {"Novice", "Amateur", "Expert"};
// The order carries meaning, since a choice stores only the index; gate() below relies on 1 being
// "Human" and 2 being "Robot". The explicit size makes an extra name a compile error, but a
// missing one would leave a null at the end.
static constexpr const char *gate_names[GATE_CHOICES] = {"Empty", "Human", "Robot",
                                                         "Robot (2 stroke)", "Robot (4 stroke)"};
// Indexed by slot, counted from 0, so slot 0 is "Gate 1". With fewer names than MAX_RIDERS the
// remaining labels would be null.
static constexpr const char *gate_labels[MAX_RIDERS] = {
    "Gate 1",  "Gate 2",  "Gate 3",  "Gate 4",  "Gate 5",  "Gate 6",  "Gate 7",  "Gate 8",
    "Gate 9",  "Gate 10", "Gate 11", "Gate 12", "Gate 13", "Gate 14", "Gate 15", "Gate 16",
    "Gate 17", "Gate 18", "Gate 19", "Gate 20", "Gate 21", "Gate 22", "Gate 23", "Gate 24",
    "Gate 25", "Gate 26", "Gate 27", "Gate 28", "Gate 29", "Gate 30", "Gate 31", "Gate 32",
    "Gate 33", "Gate 34", "Gate 35", "Gate 36", "Gate 37", "Gate 38", "Gate 39", "Gate 40",
};
static constexpr const char *playback_modes[] = {"Playback Only", "Race Against"};
static constexpr const char *bike_names[] = {
    "av250(2009)",     "bk250f(2009)", "cz250(2009)", "dn250f(2009)", "av250(2008)", "bk250f(2008)",
    "cz250(2008)",     "dn250f(2008)", "av250(2007)", "bk250f(2007)", "cz250(2007)", "dn250f(2007)",
    "dn250f_se(2006)", "av125",        "bk125",       "cz125",        "dn125",
};
static constexpr const char *brake_modes[] = {"Normal", "Antilock"};
static constexpr const char *wheelie_modes[] = {"No", "Yes", "Front Only"};
// Entry i is 32 << i texels a side, so the default index 2 gives 128x128.
static constexpr const char *texture_dims[] = {"32x32",   "64x64",   "128x128",
                                               "256x256", "512x512", "1024x1024"};

// The player's name until they give one, and the race server asked for unless one is set.
static char name_buffer[RIDER_NAME_LENGTH + 1] = "Rider";
// Three digits and the terminator fill this buffer exactly.
static char number_buffer[RIDER_NUMBER_LENGTH + 1] = "999";
static char server_buffer[SERVER_NAME_LENGTH + 1] = "localhost";

// The rect of a widget that is not drawn, given to each record until its first drawing.
static constexpr WidgetRect hidden = {-1, -1, -1, -1};

// Taking the array by reference lets the compiler deduce N, so the count always agrees with the
// list. The record keeps the pointer, so the list must have static storage.
template <int N>
static constexpr SettingChoice choice(const char *label, const char *const (&names)[N], int index)
{
    // index must lie in 0 .. N - 1; nothing here checks it.
    return {label, names, N, index, hidden};
}

// A list filled at start-up.
static constexpr SettingChoice run_time_choice(const char *label)
{
    // With a null list and a count of 0, index 0 refers to no entry yet.
    return {label, nullptr, 0, 0, hidden};
}

// value, step, min and max are all doubles, so a swapped pair compiles without complaint; keep to
// this order.
static constexpr SettingNumber number(const char *label, double value, double step, double min,
                                      double max)
{
    // The two zeros are the bar's ends, which have no position before the first drawing.
    return {label, value, step, min, max, hidden, 0, 0};
}

// The buffer needs max_length + 1 bytes, which is why each one above is declared with a + 1.
static constexpr SettingText text(const char *label, char *buffer, int max_length, int insert_mode)
{
    // The cursor starts at 0, before the first character of the default text.
    return {label, max_length, buffer, 0, insert_mode, hidden};
}

// Only the key's name is given here.
static constexpr SettingBinding key(const char *label, const char *name)
{
    // The code stays 0 until the name is looked up. No axis is bound, and the range 0 to 1 would
    // map a reading to itself.
    return {label, name, 0, nullptr, nullptr, 0.0f, 1.0f, hidden};
}

// Gates 18, 19, 21, 22 and 23 hold robots around the human at gate 20; the rest are empty.
static constexpr SettingChoice gate(int slot)
{
    // Slots count from 0 and gates from 1.
    int number = slot + 1;
    int robot = number == 18 || number == 19 || number == 21 || number == 22 || number == 23;
    // Slot 19 is gate 20 and gets index 1, "Human"; slot 17 is gate 18 and gets 2, "Robot"; slot 0
    // is gate 1 and gets 0, "Empty".
    return choice(gate_labels[slot], gate_names, number == 20 ? 1 : robot ? 2 : 0);
}

// The initialisers match the members of Settings by position alone. Many neighbours share a type,
// so a record added or moved here but not in the struct can still compile and put a label, default
// and range on the wrong setting. constinit makes the compiler reject any initialiser that needs
// run-time work, so the table is complete before other files' dynamic initialisers run and they
// may read it.
constinit Settings settings = {
    choice("Robot Skill", skill_names, 0),
    number("Laps", 5, 1, 0, 50),
    number("Minutes", 0, 1, 0, 60),
    choice("Record Demo", no_yes, 0),
    {
        gate(0),  gate(1),  gate(2),  gate(3),  gate(4),  gate(5),  gate(6),  gate(7),
        gate(8),  gate(9),  gate(10), gate(11), gate(12), gate(13), gate(14), gate(15),
        gate(16), gate(17), gate(18), gate(19), gate(20), gate(21), gate(22), gate(23),
        gate(24), gate(25), gate(26), gate(27), gate(28), gate(29), gate(30), gate(31),
        gate(32), gate(33), gate(34), gate(35), gate(36), gate(37), gate(38), gate(39),
    },
    number("Ghost Fade Distance", 10, 1, 0, 40),
    choice("Backing Up Aborts Attempt", no_yes, 1),
    choice("Playback Mode", playback_modes, 0),

    choice("Bike", bike_names, 0),
    text("Name", name_buffer, RIDER_NAME_LENGTH, 1),
    text("Number", number_buffer, RIDER_NUMBER_LENGTH, 0),
    run_time_choice("Riding Gear"),
    run_time_choice("Helmet"),
    run_time_choice("Bike Graphics"),
    run_time_choice("Wheel Graphics"),
    number("Stability", 100, 1, 0, 100),
    number("Auto Clutch RPMs", 5000, 100, 0, 5000),
    number("Braking Torque (Front)", 250, 10, 0, 500),
    number("Braking Torque (Rear)", 250, 10, 0, 500),
    number("Max Dab Speed (MPH)", 20, 1, 10, 20),
    choice("Arcade Physics", no_yes, 1),
    choice("Front Brake", brake_modes, 1),
    choice("Rear Brake", brake_modes, 0),
    choice("Stop Wheelies", wheelie_modes, 0),
    choice("Automatic Shifting", no_yes, 1),
    choice("Dab When Stopped", no_yes, 1),
    choice("Sticky Sit/Dab", no_yes, 0),
    choice("Reversed Steering", no_yes, 1),
    choice("Lean Indicator", no_yes, 1),

    number("Fork Compression Damping", 50, 1, 0, 100),
    number("Fork Rebound Damping", 50, 1, 0, 100),
    number("Fork Spring Rate", 50, 1, 0, 100),
    number("Fork Preload", 50, 1, 0, 100),
    number("Fork Oil Level", 50, 1, 0, 100),
    number("Shock Compression Damping", 50, 1, 0, 100),
    number("Shock Rebound Damping", 50, 1, 0, 100),
    number("Shock Spring Rate", 50, 1, 0, 100),
    number("Shock Preload", 50, 1, 0, 100),
    number("Countershaft Sprocket", 0, 1, -2, 2),
    number("Rear Sprocket", 0, 1, -2, 2),
    number("Rider Vertical Spring", 50, 1, 0, 100),
    number("Rider Vertical Damping", 50, 1, 0, 100),
    number("Rider Forward Spring", 50, 1, 0, 100),
    number("Rider Forward Damping", 50, 1, 0, 100),
    number("Rider Mass Distribution", 0.33, 0.01, 0.33, 0.5),

    number("Leveling", 20, 1, 0, 100),
    number("Roll Damping", 60, 1, 0, 100),
    number("Roll Limit Angle", 45, 1, 0, 180),
    number("Roll Limit Factor", 10, 1, 0, 64),
    number("Steering Damping", 45, 1, 0, 100),
    number("Steering Strength", 75, 1, 0, 100),
    number("Max Steering Force", 400, 5, 0, 1000),
    number("Direct Steering", 1, 0.125, 0, 1),
    number("Slow Damping Speed", 40, 1, 0, 100),
    number("Slow Damping Factor", 2, 0.25, 1, 10),
    number("Landing Damping Falloff", 0.25, 0.0625, 0, 0.5),
    number("Landing Damping Factor", 2, 0.25, 1, 3),

    run_time_choice("Video Mode"),
    number("Ground Geometric Detail", 50, 1, 0, 100),
    number("Ground Texture Levels", 9, 1, 0, 10),
    choice("Ground Texture Resolution", texture_dims, 2),
    choice("Enable Ground Mipmaps", no_yes, 1),
    choice("Use Framebuffer Objects", no_yes, 1),
    choice("Use Shader Programs", no_yes, 1),
    number("Model Geometric Detail", 50, 1, 0, 100),
    number("Model Texture Detail", 9, 1, 0, 10),
    number("Roost Density", 250, 10, 0, 1000),
    choice("Enable Lens Flares", no_yes, 1),
    choice("Hide 1st Person Rider", no_yes, 0),
    choice("Rigid 3rd person camera", no_yes, 0),
    number("Field Of View", 110, 1, 10, 170),
    number("1st Person Height", 0, 0.03125, 0, 1),
    number("1st Person Angle", 0, 1, 0, 40),
    number("Volume", 10, 1, 0, 10),

    text("Server", server_buffer, SERVER_NAME_LENGTH, 1),

    key("Throttle", "x"),
    key("Front Brake", "c"),
    key("Rear Brake", "v"),
    key("Left", "left"),
    key("Right", "right"),
    key("Clutch", "z"),
    key("Upshift", "up"),
    key("Downshift", "down"),
    key("Sit/Dab", "right ctrl"),
    key("Back up", "b"),
    key("Lean Forward", "n"),
    key("Lean Backward", "m"),
    key("Pause", "pause"),
    key("Step", "."),
    key("Rewind", "\\"),
    key("Skip", "/"),
    key("Previous Bike", "["),
    key("Next Bike", "]"),
    key("Chat", "t"),
    key("Screenshot", "s"),
};

// Kept outside Settings, as it is not stored in the config file.
constinit SettingChoice track_choice = run_time_choice("Track");

// Each pair must grow together, a path and a name at a time, or the indexes of the two arrays
// drift apart.
GrowArray rider_skin_paths, rider_skin_names;
GrowArray helmet_skin_paths, helmet_skin_names;
GrowArray bike_skin_paths, bike_skin_names;
GrowArray wheel_skin_paths, wheel_skin_names;
