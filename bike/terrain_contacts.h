// The bike's contacts against the terrain's height field.
#pragma once

struct Terrain;

// A sphere against the ground: 1 with the contact point, the unit normal out of the ground and
// the depth (ft) when they overlap, else 0.
int contact_sphere_terrain(const Terrain *terrain, const float centre[3], float radius,
                           float point[3], float normal[3], float *depth);
