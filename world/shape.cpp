// Collision shapes: the ".shp" reader and writer, the cache by name and the per-user copies.
//
// A ".shp" file is text: the sphere count, then per sphere its centre x, y, z, radius, mu,
// spring and damping, separated by any white space. A shape is a single block (record, spheres,
// name), so a copy is one memcpy with its two inner pointers moved into the copy, and its owner
// frees it with one free().
#include "world/shape.h"
#include "world/shape_test.h"

#include "platform/kova.h"
#include "services/files/file_layer.h"
#include "services/files/file_save.h"
#include "services/util/memory.h"

#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static GrowArray s_cache; // of Shape *, made on first load; shapes stay until the program ends

static size_t block_size(int32_t count, size_t name_length)
{
    return sizeof(Shape) + (size_t)count * sizeof(ShapeSphere) + name_length + 1;
}

static void point_into_block(Shape *shape)
{
    shape->spheres = (ShapeSphere *)(shape + 1);
    shape->name = (const char *)(shape->spheres + shape->count);
}

static bool read_sphere(Stream *file, ShapeSphere *s)
{
    return file_scanf(file, "%f", &s->centre[0]) == 1 &&
           file_scanf(file, "%f", &s->centre[1]) == 1 &&
           file_scanf(file, "%f", &s->centre[2]) == 1 &&
           file_scanf(file, "%f %f %f %f", &s->radius, &s->mu, &s->spring, &s->damping) == 4;
}

// Bounds far past any real part or statue (spheres of a few inches to under a foot, spring
// 25000, damping 2500): a larger sphere or a stiffer contact makes ODE ask for gigabytes, crawl
// or assert, so the file is refused rather than raced with.
static const struct {
    const char *what;
    size_t offset;
    float most;
} sphere_bounds[] = {
    {"radius", offsetof(ShapeSphere, radius), SHAPE_MAX_RADIUS},
    {"mu", offsetof(ShapeSphere, mu), SHAPE_MAX_MU},
    {"spring", offsetof(ShapeSphere, spring), SHAPE_MAX_SPRING},
    {"damping", offsetof(ShapeSphere, damping), SHAPE_MAX_DAMPING},
};

// Logs why the sphere is refused; true for a sphere the physics can take.
static bool sphere_sane(const ShapeSphere *s, const char *name, int32_t index)
{
    for (int axis = 0; axis < 3; axis++) {
        if (!isfinite(s->centre[axis])) {
            kova_log("Shape %.900s: sphere %d has no finite centre\n", name, (int)index);
            return false;
        }
    }
    for (const auto &bound : sphere_bounds) {
        float value;
        memcpy(&value, (const char *)s + bound.offset, sizeof value);
        if (!(value >= 0 && value <= bound.most)) {
            kova_log("Shape %.900s: sphere %d has %s %g, outside 0 to %g\n", name, (int)index,
                     bound.what, (double)value, (double)bound.most);
            return false;
        }
    }
    return true;
}

// The count is checked before anything is allocated: a broken or hostile file must not ask for
// more memory than any real shape needs.
Shape *shape_read(Stream *file, const char *name)
{
    int32_t count;
    if (file_scanf(file, "%d", &count) != 1 || count < 0 || count > SHAPE_MAX_SPHERES) {
        kova_log("Shape %.900s: no sphere count from 0 to %d\n", name, SHAPE_MAX_SPHERES);
        return nullptr;
    }

    size_t name_length = strlen(name);
    Shape *shape = (Shape *)mem_alloc(block_size(count, name_length));
    shape->count = count;
    shape->source = nullptr;
    shape->placed = 0;
    point_into_block(shape);
    memcpy((char *)shape->name, name, name_length + 1);

    float bound = 0;
    for (int axis = 0; axis < 3; axis++) {
        shape->local_low[axis] = INFINITY;
        shape->local_high[axis] = -INFINITY;
    }
    for (int32_t i = 0; i < count; i++) {
        ShapeSphere *s = &shape->spheres[i];
        if (!read_sphere(file, s)) {
            kova_log("Shape %.900s: sphere %d is cut short or not numbers\n", name, (int)i);
            free(shape);
            return nullptr;
        }
        if (!sphere_sane(s, name, i)) {
            free(shape);
            return nullptr;
        }
        float reach = sqrtf(s->centre[0] * s->centre[0] + s->centre[1] * s->centre[1] +
                            s->centre[2] * s->centre[2]) +
                      s->radius;
        if (reach > bound)
            bound = reach;
        for (int axis = 0; axis < 3; axis++) {
            shape->local_low[axis] = fminf(shape->local_low[axis], s->centre[axis] - s->radius);
            shape->local_high[axis] = fmaxf(shape->local_high[axis], s->centre[axis] + s->radius);
        }
    }
    shape->bounding_radius = bound;
    return shape;
}

Shape *shape_load(const char *name)
{
    if (!s_cache.items)
        mem_grow_array_create(&s_cache, sizeof(Shape *));
    Shape **cached = (Shape **)s_cache.items;
    for (int32_t i = 0; i < s_cache.count; i++) {
        if (strcmp(cached[i]->name, name) == 0)
            return cached[i];
    }

    Stream *file = file_open(name, "r");
    if (!file)
        return nullptr;
    Shape *shape = shape_read(file, name);
    file_close(file);
    if (shape)
        kova_grow_array_append(&s_cache, &shape); // a full cache still hands the shape out
    return shape;
}

void shape_test_forget_all(void)
{
    for (int32_t i = 0; i < s_cache.count; i++)
        free(((Shape **)s_cache.items)[i]);
    s_cache.count = 0;
}

Shape *shape_instance(const char *name)
{
    Shape *source = shape_load(name);
    if (!source)
        return nullptr;
    size_t size = block_size(source->count, strlen(source->name));
    Shape *copy = (Shape *)mem_alloc(size);
    memcpy(copy, source, size);
    copy->source = source;
    copy->placed = 0;
    point_into_block(copy);
    return copy;
}

// The pose as placing keeps it; whether the shape is placed there already.
static bool placed_at(const Shape *shape, const float position[3], const float rotation[9],
                      float pose[12])
{
    memcpy(pose, position, 3 * sizeof(float));
    memcpy(pose + 3, rotation, 9 * sizeof(float));
    return shape->placed && memcmp(pose, shape->placed_pose, 12 * sizeof(float)) == 0;
}

void shape_place(Shape *shape, const float position[3], const float rotation[9])
{
    if (!shape->source)
        return;
    // A part meets the ground, the statues and every bike near it at the same pose each tick.
    float pose[12];
    if (placed_at(shape, position, rotation, pose))
        return;
    memcpy(shape->placed_pose, pose, sizeof pose);
    shape->placed = 1;
    const ShapeSphere *local = shape->source->spheres;
    float low[3] = {INFINITY, INFINITY, INFINITY}, high[3] = {-INFINITY, -INFINITY, -INFINITY};
    bool nan[3] = {false, false, false};
    for (int32_t i = 0; i < shape->count; i++) {
        const float *c = local[i].centre;
        float radius = shape->spheres[i].radius;
        for (int row = 0; row < 3; row++) {
            const float *r = rotation + row * 3;
            float at = r[0] * c[0] + r[1] * c[1] + r[2] * c[2] + position[row];
            shape->spheres[i].centre[row] = at;
            float from = at - radius, to = at + radius; // a NaN radius leaves the box alone
            low[row] = from < low[row] ? from : low[row];
            high[row] = to > high[row] ? to : high[row];
            nan[row] = nan[row] || isnan(at);
        }
    }
    // A NaN makes the box all of space: it must not hide a sphere.
    for (int row = 0; row < 3; row++) {
        shape->placed_low[row] = nan[row] ? -INFINITY : low[row];
        shape->placed_high[row] = nan[row] ? INFINITY : high[row];
    }
}

void shape_box(const Shape *shape, const float position[3], const float rotation[9],
               float low[3], float high[3])
{
    if (shape->count == 0) {
        for (int row = 0; row < 3; row++) {
            low[row] = INFINITY;
            high[row] = -INFINITY;
        }
        return;
    }
    float pose[12];
    if (placed_at(shape, position, rotation, pose)) {
        memcpy(low, shape->placed_low, 3 * sizeof(float));
        memcpy(high, shape->placed_high, 3 * sizeof(float));
        return;
    }
    const float *lo = shape->local_low, *hi = shape->local_high;
    for (int row = 0; row < 3; row++) {
        const float *r = rotation + row * 3;
        // Along each of the shape's axes every sphere keeps within h of the box's middle m, so
        // along the world's within the turned halves of the turned middle; the margin is far past
        // the rounding of placing.
        float middle = position[row], half = 0, size = fabsf(position[row]);
        for (int k = 0; k < 3; k++) {
            float m = (lo[k] + hi[k]) / 2, h = (hi[k] - lo[k]) / 2;
            middle += r[k] * m;
            half += fabsf(r[k]) * h;
            size += fabsf(r[k]) * (fabsf(m) + h);
        }
        half += (size + 1) * (1.0f / 65536);
        low[row] = middle - half;
        high[row] = middle + half;
        if (!(isfinite(low[row]) && isfinite(high[row]))) {
            low[row] = -INFINITY;
            high[row] = INFINITY;
        }
    }
}

const char *shape_name(const Shape *shape)
{
    return shape->name;
}

float shape_radius(const Shape *shape)
{
    return shape->bounding_radius;
}

int shape_save(const char *name, const ShapeSphere *spheres, int32_t count)
{
    Stream *file = file_save_open(name, "w");
    if (!file)
        return 0;
    bool ok = file_printf(file, "%d\n", count) > 0;
    for (int32_t i = 0; i < count && ok; i++) {
        const ShapeSphere *s = &spheres[i];
        const float values[7] = {s->centre[0], s->centre[1], s->centre[2], s->radius,
                                 s->mu,        s->spring,    s->damping};
        char text[7][FILE_FLOAT_TEXT_SIZE];
        for (int v = 0; v < 7; v++)
            file_format_float(text[v], values[v]);
        ok = file_printf(file, "%s %s %s  %s %s %s %s\n", text[0], text[1], text[2], text[3],
                         text[4], text[5], text[6]) > 0;
    }
    return file_save_close(file, ok);
}
