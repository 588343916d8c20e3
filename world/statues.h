// Statues and billboards: the track's placed objects, their grid and the collision query.
#pragma once

#include "platform/kova.h"
#include "services/gfx/texture.h"

#include <stdint.h>

struct Model;
struct Shape;

enum { STATUE_GRID_SIDE = 8 }; // cells a side of the statue grid

// A placed object; y is absolute (ground + height_above_ground).
struct Statue {
    Model *model;
    Shape *shape; // private copy, freed with the track; null without one
    TextureId texture, normal_map, specular_map;
    float x, y, z;
    float height_above_ground;
    float yaw;            // radians; 3.25 or more: faces the viewer; -2 pi or less: upright
    float rotation[9];    // row-major, columns side, up, forward
    float face_distance;  // 2^yaw for a statue facing the viewer, else 0
    int32_t last_contact; // tick of the last bike contact
};

// A camera-facing quad standing on a point; width = height x aspect, a = 0 hides it.
struct Billboard {
    float x, y, z; // y absolute
    float height;
    float height_above_ground;
    float aspect;
    int32_t sort_key;
    TextureId texture;
    uint8_t r, g, b, a;
};

// The two merge lists of the collision query (4-byte entries), made at start-up and freed at exit.
extern GrowArray statue_scratch[2];

// Append to statues; the index, or the previous last one when the array cannot grow. Any name
// may be null.
int statue_add(float x, float height_above_ground, float z, float yaw, const char *model_name,
               const char *texture_name, const char *shape_name);
// Append to billboards, with two entries of billboard_sort_list; the index as statue_add gives it.
int billboard_add(float x, float height_above_ground, float z, float height, float aspect,
                  const char *name);

// The statue grid cell of a coordinate: the grid spans the middle three quarters of the field.
int statue_grid_cell(float v);
// Lists statue index in every cell its shape reaches; nothing for a statue without a shape.
void statue_grid_add(int index);
