// Terrain contacts. For now the sphere meets the ground height under its centre only, and with
// no height field loaded the ground is the plane y = 0.
#include "bike/terrain_contacts.h"

#include "world/terrain.h"

int contact_sphere_terrain(const Terrain *t, const float centre[3], float radius, float point[3],
                           float normal[3], float *depth)
{
    float ground = t && t->heights ? terrain_height(t, centre[0], centre[2]) : 0;
    float d = radius - (centre[1] - ground);
    if (!(d > 0))
        return 0;
    point[0] = centre[0];
    point[1] = ground;
    point[2] = centre[2];
    normal[0] = normal[2] = 0;
    normal[1] = 1;
    *depth = d;
    return 1;
}
