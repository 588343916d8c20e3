// What the auto pilot's drive and control law share: the path's points and the bike's frame.
#pragma once

#include "bike/bike.h"
#include "bike/vec3.h"

// Path point i, the index clamped into the path; the path must not be empty.
inline const LineSample *autopilot_point(const Bike *bike, int i)
{
    int last = bike->path.count - 1;
    return (const LineSample *)bike->path.items + (i < 0 ? 0 : i > last ? last : i);
}

inline Vec3 sample_position(const LineSample *s)
{
    return {s->x, s->y, s->z};
}

inline int autopilot_crashed(const Bike *bike)
{
    return bike->crash_timer > 0;
}

inline float autopilot_clamp(float x, float lo, float hi)
{
    return x < lo ? lo : x > hi ? hi : x;
}

// The first index in [from, from + 20) of the path whose point and the next are in the air; -1
// when there is none.
inline int autopilot_air_stretch(const Bike *bike, int from)
{
    int end = from + 20 < bike->path.count ? from + 20 : bike->path.count;
    for (int k = from < 0 ? 0 : from; k < end; k++)
        if (autopilot_point(bike, k)->speed < 0 && autopilot_point(bike, k + 1)->speed < 0)
            return k;
    return -1;
}

// The gear the rider holds on the gate: second, or first without a second gear.
inline int autopilot_gate_gear(const Bike *bike)
{
    return bike->def.gear_ratios[1] > 0 ? 1 : 0;
}
