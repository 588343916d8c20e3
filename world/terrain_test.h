// Seams for the terrain tests only; the game never includes this.
#pragma once

#include "services/gfx/texture.h"
#include "world/terrain_mesh.h"

#include <stdint.h>

// One fan as the mesh emits it: the centre first, then the rim in fan order.
struct TerrainFan {
    int32_t level, u, v; // the node it belongs to
    int32_t ring;        // 0..5 a clipmap ring, TERRAIN_BLOCK_RING the block textures
    TextureId texture;   // bound for it
    int32_t count;       // vertices
    int32_t samples[TERRAIN_FAN_VERTICES][2];
    float position[TERRAIN_FAN_VERTICES][3];
    float uv[TERRAIN_FAN_VERTICES][2];
};

typedef void (*TerrainFanCapture)(const TerrainFan *fan, void *context);

// From now on terrain_draw hands every fan to capture instead of GL, with or without a
// context; null gives the fans back to GL.
void terrain_test_capture_fans(TerrainFanCapture capture, void *context);

// 0 draws even what lies wholly outside the view (as the capture always does); 1 again leaves
// it out.
void terrain_test_cull_view(int on);
