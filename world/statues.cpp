// Statues and billboards. What exists so far is what the track loader needs: the adders place
// objects on the ground with their shapes and textures, but without orientation (the rotation is
// the identity), colour prefixes, companion maps or drawing, and the grid lists them; the
// collision query has only its scratch lists, which start-up makes and frees.
#include "world/statues.h"

#include "bike/shape.h"
#include "services/gfx/model.h"
#include "services/util/message.h"
#include "world/terrain.h"
#include "world/track_loader.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

GrowArray statue_scratch[2];

// Objects placed while no ground is loaded stand on height 0.
static float ground_height(float x, float z)
{
    return terrain && terrain->heights ? terrain_height(terrain, x, z) : 0;
}

int statue_add(float x, float height_above_ground, float z, float yaw, const char *model_name,
               const char *texture_name, const char *shape_name)
{
    Statue s = {};
    s.face_distance = yaw >= 3.25f ? exp2f(yaw) : 0;
    s.model = model_name ? model_get(model_name) : nullptr;
    if (s.model && texture_name)
        s.texture = tex_load(texture_name);
    if (shape_name) {
        s.shape = shape_instance(shape_name);
        if (!s.shape) {
            char text[960];
            snprintf(text, sizeof text, "Warning: missing shape file %.900s", shape_name);
            msg_print(text);
        }
    }
    s.x = x;
    s.z = z;
    s.height_above_ground = height_above_ground;
    s.y = ground_height(x, z) + height_above_ground;
    s.yaw = yaw;
    s.rotation[0] = s.rotation[4] = s.rotation[8] = 1;
    if (!kova_grow_array_append(&statues, &s))
        free(s.shape);
    return statues.count - 1;
}

int billboard_add(float x, float height_above_ground, float z, float height, float aspect,
                  const char *name)
{
    Billboard b = {};
    b.r = b.g = b.b = b.a = 255;
    b.texture = name ? tex_load(name) : 0;
    b.x = x;
    b.z = z;
    b.height_above_ground = height_above_ground;
    b.y = ground_height(x, z) + height_above_ground;
    b.height = height;
    b.aspect = aspect;
    int added = kova_grow_array_append(&billboard_sort_list, nullptr) &&
                kova_grow_array_append(&billboard_sort_list, nullptr) &&
                kova_grow_array_append(&billboards, &b);
    if (!added)
        billboard_sort_list.count = billboards.count * 2;
    return billboards.count - 1;
}

int statue_grid_cell(float v)
{
    float extent = terrain && terrain->extent > 0 ? terrain->extent : 1;
    float cell = floorf((v / extent - 0.125f) * (4.0f / 3.0f) * (float)STATUE_GRID_SIDE);
    if (!(cell >= 0)) // NaN too
        return 0;
    return cell > STATUE_GRID_SIDE - 1 ? STATUE_GRID_SIDE - 1 : (int)cell;
}

void statue_grid_add(int index)
{
    if (index < 0 || index >= statues.count)
        return;
    const Statue *s = &((const Statue *)statues.items)[index];
    if (!s->shape)
        return;
    float r = shape_radius(s->shape);
    int32_t entry = index;
    for (int cz = statue_grid_cell(s->z - r); cz <= statue_grid_cell(s->z + r); cz++)
        for (int cx = statue_grid_cell(s->x - r); cx <= statue_grid_cell(s->x + r); cx++)
            kova_grow_array_append(&statue_grid[cz * STATUE_GRID_SIDE + cx], &entry);
}
