// The settings records with their defaults.
#include "shell/settings.h"

static const char *const no_yes[] = {"No", "Yes"};
static const char *const skill_names[] = {"Novice", "Amateur", "Expert"};
static const char *const bike_names[] = {
    "av250(2009)", "bk250f(2009)", "cz250(2009)", "dn250f(2009)", "av250(2008)", "bk250f(2008)",
    "cz250(2008)", "dn250f(2008)", "av250(2007)", "bk250f(2007)", "cz250(2007)", "dn250f(2007)",
    "dn250f_se(2006)", "av125", "bk125", "cz125", "dn125",
};
static const char *const texture_dims[] = {"32x32", "64x64", "128x128", "256x256", "512x512", "1024x1024"};

static constexpr SettingChoice choice(const char *label, const char *const *names, int count, int index)
{
    return {label, names, count, index, {-1, -1, -1, -1}};
}

static constexpr SettingNumber number(const char *label, double value, double step, double min, double max)
{
    return {label, value, step, min, max, {-1, -1, -1, -1}, 0, 0};
}

static constexpr SettingBinding key(const char *label, const char *name)
{
    return {label, name, 0, nullptr, nullptr, 0.0f, 1.0f, {-1, -1, -1, -1}};
}

Settings settings = {
    choice("Robot Skill", skill_names, 3, 0),
    choice("Record Demo", no_yes, 2, 0),
    number("Minutes", 0, 1, 0, 60),
    number("Laps", 5, 1, 0, 50),
    choice("Bike", bike_names, 17, 0),
    choice("Riding Gear", nullptr, 0, 0),
    choice("Helmet", nullptr, 0, 0),
    choice("Bike Graphics", nullptr, 0, 0),
    choice("Wheel Graphics", nullptr, 0, 0),
    number("Stability", 100, 1, 0, 100),
    choice("Video Mode", nullptr, 0, 0),
    number("Ground Geometric Detail", 50, 1, 0, 100),
    number("Ground Texture Levels", 9, 1, 0, 10),
    choice("Ground Texture Resolution", texture_dims, 6, 2),
    choice("Enable Ground Mipmaps", no_yes, 2, 1),
    choice("Use Framebuffer Objects", no_yes, 2, 1),
    choice("Use Shader Programs", no_yes, 2, 1),
    number("Roost Density", 250, 10, 0, 1000),
    number("Model Geometric Detail", 50, 1, 0, 100),
    number("Model Texture Detail", 9, 1, 0, 10),
    number("Volume", 10, 1, 0, 10),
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

SettingChoice track_choice = choice("Track", nullptr, 0, 0);

int xres = 640;
int yres = 480;
