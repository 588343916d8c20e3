// The sample collision shapes, laid out on the built-in bike's rest geometry, and the shapes of
// the starting gate and the sample track's statues.
//
// Every definition shares one chassis, so one set of part shapes fits them all. Centres are in
// each body's own frame (its rest position is the origin, the bike faces -z, y up). The wheels,
// fork legs and swingarm arms are placed from the definition's own numbers so they follow it;
// the frame, handlebar and rider are placed by hand around the same points. Radii stay small:
// the spheres mark the parts' surfaces, not their masses.
#include "tools/sample_shapes.h"

#include "bike/bikedef.h"
#include "services/files/file_layer.h"
#include "tools/sample_models.h"
#include "world/shape.h"

#include <math.h>
#include <stdlib.h>

constexpr float PART_MU = 0.8f, PART_SPRING = 25000, PART_DAMPING = 2500;
constexpr float GATE_MU = 0.5f, STATUE_MU = 0.6f;

constexpr ShapeSphere part(float x, float y, float z, float radius)
{
    return {{x, y, z}, radius, PART_MU, PART_SPRING, PART_DAMPING};
}

constexpr ShapeSphere gate(float x, float y, float z, float radius)
{
    return {{x, y, z}, radius, GATE_MU, PART_SPRING, PART_DAMPING};
}

// Steering head, tank, seat, rear fender, engine, skid plate and the swingarm pivot's sides.
const ShapeSphere FRAME[] = {
    part(0, 0.92f, -1.44f, 0.25f),  part(0, 0.85f, -0.8f, 0.35f),  part(0, 0.75f, -0.1f, 0.3f),
    part(0, 0.75f, 0.6f, 0.3f),     part(0, 0.85f, 1.4f, 0.2f),    part(0, -0.2f, -0.3f, 0.45f),
    part(0, -0.55f, -0.6f, 0.25f),  part(-0.35f, -0.4f, 0.57f, 0.2f),
    part(0.35f, -0.4f, 0.57f, 0.2f),
};

// Triple clamp, the tops of the fork tubes, number plate, bar clamp, the bar and its grips.
const ShapeSphere FORK_UPPER[] = {
    part(0, 0.05f, 0, 0.2f),         part(-0.42f, -0.45f, -0.23f, 0.12f),
    part(0.42f, -0.45f, -0.23f, 0.12f), part(0, 0.35f, -0.35f, 0.25f),
    part(0, 0.85f, 0.45f, 0.15f),    part(-0.55f, 1.1f, 0.7f, 0.12f),
    part(0.55f, 1.1f, 0.7f, 0.12f),  part(-1.05f, 1.145f, 0.753f, 0.12f),
    part(1.05f, 1.145f, 0.753f, 0.12f),
};

// Head, chest, belly, seat, elbows and knees, in the rider body's frame.
const ShapeSphere RIDER[] = {
    part(0, 0.81f, -0.94f, 0.45f),  part(0, 0.3f, -0.45f, 0.45f),  part(0, -0.2f, 0.15f, 0.45f),
    part(0, -0.6f, 0.65f, 0.4f),    part(-0.9f, 0.1f, -1.0f, 0.2f), part(0.9f, 0.1f, -1.0f, 0.2f),
    part(-0.45f, -1.6f, -0.4f, 0.25f), part(0.45f, -1.6f, -0.4f, 0.25f),
};

// The gate's panel in the gate statue's frame: a row along its edge and one across its middle,
// sunk so that a fallen gate is a bump of 0.1 ft.
constexpr float GATE_SUNK = -0.1f, GATE_EDGE = GATE_PANEL_LENGTH - 0.05f, GATE_MIDDLE = 1.4f;
const ShapeSphere STARTGATE[] = {
    gate(-1.4f, GATE_SUNK, GATE_EDGE, 0.2f),    gate(-0.93f, GATE_SUNK, GATE_EDGE, 0.2f),
    gate(-0.47f, GATE_SUNK, GATE_EDGE, 0.2f),   gate(0, GATE_SUNK, GATE_EDGE, 0.2f),
    gate(0.47f, GATE_SUNK, GATE_EDGE, 0.2f),    gate(0.93f, GATE_SUNK, GATE_EDGE, 0.2f),
    gate(1.4f, GATE_SUNK, GATE_EDGE, 0.2f),     gate(-1.4f, GATE_SUNK, GATE_MIDDLE, 0.2f),
    gate(-0.93f, GATE_SUNK, GATE_MIDDLE, 0.2f), gate(-0.47f, GATE_SUNK, GATE_MIDDLE, 0.2f),
    gate(0, GATE_SUNK, GATE_MIDDLE, 0.2f),      gate(0.47f, GATE_SUNK, GATE_MIDDLE, 0.2f),
    gate(0.93f, GATE_SUNK, GATE_MIDDLE, 0.2f),  gate(1.4f, GATE_SUNK, GATE_MIDDLE, 0.2f),
};

constexpr ShapeSphere statue_part(float x, float y, float z, float radius)
{
    return {{x, y, z}, radius, STATUE_MU, PART_SPRING, PART_DAMPING};
}

// The statue models' shapes, in the models' own frames (tools/sample_models.cpp). The tuff
// block, 4 x 2 x 2 ft: two rows of spheres inside it, reaching its faces.
const ShapeSphere TUFF_BLOCK[] = {
    statue_part(-1.3f, 0.7f, 0, 0.7f), statue_part(-0.45f, 0.7f, 0, 0.7f),
    statue_part(0.45f, 0.7f, 0, 0.7f), statue_part(1.3f, 0.7f, 0, 0.7f),
    statue_part(-1.3f, 1.3f, 0, 0.7f), statue_part(-0.45f, 1.3f, 0, 0.7f),
    statue_part(0.45f, 1.3f, 0, 0.7f), statue_part(1.3f, 1.3f, 0, 0.7f),
};

// The tyre lying flat: spheres of its tube's size around the ring.
constexpr int TYRE_SPHERES = 8;

// The banner frame's two posts, 10 ft apart and 8 ft high; the cloth above head height is left
// out, so a rider only meets the posts.
const ShapeSphere BANNER_FRAME[] = {
    statue_part(-5, 0.4f, 0, 0.4f), statue_part(-5, 1.2f, 0, 0.4f), statue_part(-5, 2.0f, 0, 0.4f),
    statue_part(-5, 2.8f, 0, 0.4f), statue_part(-5, 3.6f, 0, 0.4f), statue_part(5, 0.4f, 0, 0.4f),
    statue_part(5, 1.2f, 0, 0.4f),  statue_part(5, 2.0f, 0, 0.4f),  statue_part(5, 2.8f, 0, 0.4f),
    statue_part(5, 3.6f, 0, 0.4f),
};

// The barrier: rows of overlapping spheres along it, up to the net's top, so that a bike and a
// rider thrown off it meet a wall rather than slipping between them or flying over.
constexpr float BARRIER_RADIUS = 0.8f;
constexpr int BARRIER_ROW = 14, BARRIER_ROWS = 11;

constexpr int WHEEL_SPHERES = 12;
constexpr int ARM_SPHERES = 3; // per side

// The tyre: spheres of the tube's radius around the ring, about the axle (x).
static void wheel_layout(ShapeSphere *out, const WheelDef *wheel)
{
    for (int i = 0; i < WHEEL_SPHERES; i++) {
        float angle = (float)(2 * M_PI * i / WHEEL_SPHERES);
        out[i] = part(0, wheel->ring_radius * cosf(angle), wheel->ring_radius * sinf(angle),
                      wheel->tube_radius);
    }
}

// Spheres along both sides of a straight member from a to b (points in the body's frame).
static void side_pair_layout(ShapeSphere *out, const float a[3], const float b[3], float half_width,
                             const float *fractions, int count, float radius)
{
    for (int i = 0; i < count; i++) {
        float f = fractions[i];
        float y = a[1] + (b[1] - a[1]) * f, z = a[2] + (b[2] - a[2]) * f;
        out[2 * i] = part(-half_width, y, z, radius);
        out[2 * i + 1] = part(half_width, y, z, radius);
    }
}

static void relative(float out[3], const float point[3], const float origin[3])
{
    for (int i = 0; i < 3; i++)
        out[i] = point[i] - origin[i];
}

static int write_shape(const char *folder, const char *game_name, const ShapeSphere *spheres,
                       int count)
{
    char *base = file_join_path(folder, "/");
    char *path = base ? file_join_path(base, game_name[0] == '@' ? game_name + 1 : game_name)
                      : nullptr;
    int ok = path && shape_save(path, spheres, count);
    free(base);
    free(path);
    return ok;
}

int sample_write_shapes(const char *folder)
{
    const BikeDef *def = bike_definitions[0];

    ShapeSphere front[WHEEL_SPHERES], rear[WHEEL_SPHERES];
    wheel_layout(front, &def->front_wheel);
    wheel_layout(rear, &def->rear_wheel);

    // Fork legs from the axle up toward the steering head, on the lower fork body.
    ShapeSphere fork_lower[2 * ARM_SPHERES + 1];
    float axle[3], head[3];
    relative(axle, def->front_wheel.position, def->fork_lower_position);
    relative(head, def->fork_upper_position, def->fork_lower_position);
    const float leg_fractions[ARM_SPHERES] = {0.15f, 0.3f, 0.45f};
    side_pair_layout(fork_lower, axle, head, def->fork_width / 2, leg_fractions, ARM_SPHERES,
                     0.12f);
    float fender_height = def->front_wheel.ring_radius + def->front_wheel.tube_radius + 0.15f;
    fork_lower[2 * ARM_SPHERES] = part(0, axle[1] + fender_height, axle[2] - 0.1f, 0.15f);

    // Both arms from the pivot to the rear axle.
    ShapeSphere swingarm[2 * ARM_SPHERES];
    float pivot[3], rear_axle[3];
    relative(pivot, def->swingarm_pivot, def->swingarm_position);
    relative(rear_axle, def->rear_wheel.position, def->swingarm_position);
    const float arm_fractions[ARM_SPHERES] = {0.15f, 0.5f, 0.85f};
    side_pair_layout(swingarm, pivot, rear_axle, def->frame_size[0] / 2, arm_fractions,
                     ARM_SPHERES, 0.12f);

    ShapeSphere tyre[TYRE_SPHERES];
    for (int i = 0; i < TYRE_SPHERES; i++) {
        float angle = (float)(2 * M_PI * i / TYRE_SPHERES);
        tyre[i] = statue_part(cosf(angle), 0.45f, sinf(angle), 0.45f);
    }

    ShapeSphere barrier[BARRIER_ROWS * BARRIER_ROW];
    const float reach = SAMPLE_BARRIER_LENGTH / 2 - BARRIER_RADIUS / 2;
    const float rise = SAMPLE_BARRIER_HEIGHT - 2 * BARRIER_RADIUS;
    for (int row = 0; row < BARRIER_ROWS; row++)
        for (int i = 0; i < BARRIER_ROW; i++) {
            float x = -reach + 2 * reach * (float)i / (BARRIER_ROW - 1);
            float y = BARRIER_RADIUS + rise * (float)row / (BARRIER_ROWS - 1);
            barrier[row * BARRIER_ROW + i] = statue_part(x, y, 0, BARRIER_RADIUS);
        }

    struct {
        const char *name;
        const ShapeSphere *spheres;
        int count;
    } shapes[] = {
        {def->frame_shape, FRAME, (int)(sizeof FRAME / sizeof FRAME[0])},
        {def->fork_upper_shape, FORK_UPPER, (int)(sizeof FORK_UPPER / sizeof FORK_UPPER[0])},
        {def->fork_lower_shape, fork_lower, 2 * ARM_SPHERES + 1},
        {def->swingarm_shape, swingarm, 2 * ARM_SPHERES},
        {def->front_wheel_shape, front, WHEEL_SPHERES},
        {def->rear_wheel_shape, rear, WHEEL_SPHERES},
        {def->rider_shape, RIDER, (int)(sizeof RIDER / sizeof RIDER[0])},
        {"@startgate.shp", STARTGATE, (int)(sizeof STARTGATE / sizeof STARTGATE[0])},
        {"@tuff_block.shp", TUFF_BLOCK, (int)(sizeof TUFF_BLOCK / sizeof TUFF_BLOCK[0])},
        {"@tyre.shp", tyre, TYRE_SPHERES},
        {"@banner_frame.shp", BANNER_FRAME, (int)(sizeof BANNER_FRAME / sizeof BANNER_FRAME[0])},
        {"@barrier.shp", barrier, BARRIER_ROWS * BARRIER_ROW},
    };
    for (const auto &shape : shapes) {
        if (!write_shape(folder, shape.name, shape.spheres, shape.count))
            return 0;
    }
    return 1;
}
