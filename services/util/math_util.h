// Small arithmetic every layer shares: pi, clamping, and float triples as arrays.
#pragma once

#include <math.h>

inline constexpr float PI = 3.14159265358979f;

// x held to [lo, hi]; a NaN x stays NaN.
inline float clampf(float x, float lo, float hi)
{
    return x < lo ? lo : x > hi ? hi : x;
}

// x held to [lo, hi], and a NaN x gives lo: for values from files that index or convert.
inline float clampf_nan_low(float x, float lo, float hi)
{
    return fminf(fmaxf(x, lo), hi);
}

inline void vec3_cross(float out[3], const float a[3], const float b[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

inline float vec3_length(const float v[3])
{
    return sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Unit length; a zero or broken vector is left as it is.
inline void vec3_normalise(float v[3])
{
    float length = vec3_length(v);
    if (length > 0 && isfinite(length))
        for (int i = 0; i < 3; i++)
            v[i] /= length;
}
