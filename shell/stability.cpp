// Stability presets. The one Stability setting (0..100) stands for the twelve settings of the
// Advanced Stability Setup screen: six preset levels, 20 points apart, with straight lines
// between neighbours. The arithmetic is single precision like the table, so the levels come out
// exact: 100 is level 5 itself, 90 lies half way between levels 4 and 5.
#include "shell/stability.h"

#include "shell/settings.h"

#include <math.h>

enum { STABILITY_LEVELS = 6, STABILITY_ROWS = 12 };

// One row per setting, in the order they are written; angles in degrees.
static const float preset_table[STABILITY_ROWS][STABILITY_LEVELS] = {
    {20, 20, 20, 20, 20, 20},                 // Leveling
    {40, 50, 60, 70, 75, 80},                 // Roll Damping
    {90, 45, 45, 40, 35, 35},                 // Roll Limit Angle
    {0, 5, 10, 32, 32, 32},                   // Roll Limit Factor
    {45, 45, 45, 45, 45, 45},                 // Steering Damping
    {75, 75, 75, 75, 75, 75},                 // Steering Strength
    {1, 1, 1, 1, 1, 0},                       // Direct Steering
    {400, 400, 400, 400, 400, 400},           // Max Steering Force
    {40, 40, 40, 40, 40, 40},                 // Slow Damping Speed
    {1, 1, 1.5f, 2, 2, 2},                    // Slow Damping Factor
    {0, 0.125f, 0.25f, 0.25f, 0.25f, 0.25f},  // Landing Damping Falloff
    {1, 1.5f, 2, 2, 2, 2},                    // Landing Damping Factor
};

static SettingNumber *const preset_settings[STABILITY_ROWS] = {
    &settings.leveling,           &settings.roll_damping,       &settings.roll_limit_angle,
    &settings.roll_limit_factor,  &settings.steering_damping,   &settings.steering_strength,
    &settings.direct_steering,    &settings.max_steering_force, &settings.slow_damping_speed,
    &settings.slow_damping_factor, &settings.land_damping_falloff, &settings.land_damping_factor,
};

int bike_options_from_stability(int stability)
{
    float x = (float)stability * 5.0f * 0.01f;
    x = fminf(fmaxf(x, 0.0f), (float)(STABILITY_LEVELS - 1));
    int r = (int)floorf(x);
    if (r > STABILITY_LEVELS - 2)
        r = STABILITY_LEVELS - 2;
    float f = x - (float)r; // 1 at the top level, so the last pair's upper end is reached
    for (int row = 0; row < STABILITY_ROWS; row++) {
        const float *t = preset_table[row];
        preset_settings[row]->value = (double)(t[r] + f * (t[r + 1] - t[r]));
    }
    return r;
}
