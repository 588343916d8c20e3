// The ground mesh: the quadtree of triangle fans and its level-of-detail errors.
#pragma once

#include <stdint.h>

struct Terrain;

// Runs the error pass for about budget samples; 1 when lod_error is current.
int terrain_update_lod_errors(Terrain *terrain, int32_t budget);
