// The ground mesh: the quadtree of triangle fans drawn around the eye, and the resumable pass
// that computes its level-of-detail errors.
#pragma once

#include <stdint.h>

struct Terrain;

enum {
    TERRAIN_FAN_VERTICES = 10, // the centre and up to nine rim vertices
    TERRAIN_BLOCK_RING = 6,    // the ring number of the ground block textures
};

// Ground block textures along a side of the field, each over 64 x 64 cells.
int32_t terrain_blocks_side(const Terrain *terrain);

// Index of node (u, v) of a quadtree level: the levels are stored one after the other.
int32_t terrain_node_index(int32_t level, int32_t u, int32_t v);

// Window origin, in slots, of clipmap ring 0..5 around an eye cell: four slots of 2^ring tiles
// a side, kept inside the field.
void terrain_ring_origin(const Terrain *terrain, int ring, const int32_t eye_cell[2],
                         int32_t origin[2]);

// eye_cell from the eye: the sample cell it stands over, kept within a bounded distance of the
// field (above the value that forces the clipmap to re-centre).
void terrain_update_eye_cell(Terrain *terrain);

// Runs the error pass for about budget samples; 1 when lod_error is current, 0 when the pass
// stopped for lack of budget (the next call goes on from there).
int terrain_update_lod_errors(Terrain *terrain, int32_t budget);

// Draws the ground for the eye and view direction stored in the terrain. The scene sets up the
// projection and the depth test; fans come farther parts first.
void terrain_draw(Terrain *terrain);
