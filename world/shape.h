// Collision shapes: lists of spheres read from ".shp" text files, cached by name for the run,
// handed to each user (bike part, statue) as a private copy that it frees with one free().
#pragma once

#include <stdint.h>

struct Stream;

enum { SHAPE_MAX_SPHERES = 65536 }; // larger counts are taken as a broken file

// A sphere's values past these (or below 0, or not finite) make the file broken.
const float SHAPE_MAX_RADIUS = 5;        // ft
const float SHAPE_MAX_MU = 100;
const float SHAPE_MAX_SPRING = 1e6f;
const float SHAPE_MAX_DAMPING = 1e5f;
// The joints one pair of bodies may add in one tick; further overlaps only report.
enum { SHAPE_PAIR_MAX_CONTACTS = 16 };

struct ShapeSphere {
    float centre[3]; // in the owning body's frame, ft
    float radius;    // ft
    float mu;        // friction; a contact of two spheres takes the smaller mu, spring, damping
    float spring;    // contact spring constant
    float damping;   // contact damping constant
};

// One allocation: this record, then the spheres, then the name.
struct Shape {
    const char *name; // the file it was loaded from
    int32_t count;
    ShapeSphere *spheres;
    Shape *source;         // for a copy, the cached shape; null in the cache
    float bounding_radius; // largest |centre| + radius, 0 without spheres
    // The pose the copy's spheres were last placed at (position, then rotation), when placed:
    // placing again at the same pose leaves them as they are.
    int32_t placed;
    float placed_pose[12];
    // The box round the placed spheres, along the world's axes (empty without spheres).
    float placed_low[3], placed_high[3];
    // The box round the spheres as read, in the shape's own frame (empty without spheres).
    float local_low[3], local_high[3];
};

// The cached shape of exactly this name, loaded on first use; null for a missing or broken file
// (a broken one logs why; nothing is posted: the caller knows what the shape was for).
Shape *shape_load(const char *name);

// One shape from an open ".shp" stream, not cached; null for a broken one, whose reason is
// logged with the name. Free it with free().
Shape *shape_read(Stream *file, const char *name);

// A private copy of the loaded shape whose source is the cached one; null when it cannot load.
Shape *shape_instance(const char *name);

// Writes the copy's world spheres: each centre of the source turned by rotation (3 x 3, row
// after row) and moved by position. The world spheres stay valid until the next placing; only
// placing writes them, so a copy placed at the pose it already has is not placed again. A
// cached shape (no source) is left as it is. Placing also writes the placed spheres' box.
void shape_place(Shape *shape, const float position[3], const float rotation[9]);

// A box holding every sphere of the copy placed at this pose, without placing it: the placed box
// when it is already placed there, else its own box turned and moved, widened past the rounding
// of placing. All of space when the pose or the box is not finite; empty without spheres.
void shape_box(const Shape *shape, const float position[3], const float rotation[9],
               float low[3], float high[3]);

const char *shape_name(const Shape *shape);
float shape_radius(const Shape *shape);

// Writes a ".shp" file that shape_load reads back to the same floats; 1 on success, 0 when it
// cannot be written.
int shape_save(const char *name, const ShapeSphere *spheres, int32_t count);
