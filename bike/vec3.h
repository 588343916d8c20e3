// Three-float vectors for the dynamics code, with the conversions from ODE's vectors and bodies.
#pragma once

#include <math.h>
#include <ode/ode.h>

struct Vec3 {
    float x, y, z;
};

inline Vec3 vec3(const float *p)
{
    return {p[0], p[1], p[2]};
}

inline Vec3 vec3(const double *p)
{
    return {(float)p[0], (float)p[1], (float)p[2]};
}

inline void vec3_store(float *out, Vec3 v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

inline void vec3_store(double *out, Vec3 v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

inline Vec3 add(Vec3 a, Vec3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

inline Vec3 sub(Vec3 a, Vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

inline Vec3 scale(Vec3 a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}

inline float dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline Vec3 cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

inline float length2(Vec3 a)
{
    return dot(a, a);
}

inline bool vec3_finite(Vec3 a)
{
    return isfinite(a.x) && isfinite(a.y) && isfinite(a.z);
}

// A body point (body coordinates) in the world, and the body's velocity at a world point.
inline Vec3 body_point(dBodyID body, Vec3 p)
{
    dVector3 w;
    dBodyGetRelPointPos(body, p.x, p.y, p.z, w);
    return vec3(w);
}

inline Vec3 body_point_velocity(dBodyID body, Vec3 world)
{
    dVector3 v;
    dBodyGetPointVel(body, world.x, world.y, world.z, v);
    return vec3(v);
}

// A body direction (body coordinates) in the world.
inline Vec3 body_direction(dBodyID body, Vec3 d)
{
    dVector3 w;
    dBodyVectorToWorld(body, d.x, d.y, d.z, w);
    return vec3(w);
}

inline Vec3 body_position(dBodyID body)
{
    return vec3(dBodyGetPosition(body));
}

inline Vec3 body_velocity(dBodyID body)
{
    return vec3(dBodyGetLinearVel(body));
}

// A body's pose as the shape tests take it: position, and rotation as 3 x 3 floats row by row.
inline void body_pose(dBodyID body, float position[3], float rotation[9])
{
    vec3_store(position, body_position(body));
    const dReal *r = dBodyGetRotation(body);
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++)
            rotation[row * 3 + col] = (float)r[row * 4 + col];
}
