// The data tool's shapes: every name the definitions use loads, and the spheres sit on the bike.
#include "bike/bikedef.h"
#include "tests/support/test_files.h"
#include "tools/sample_shapes.h"
#include "world/shape.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string>

namespace {

std::string plain_path(const ScratchDir &dir, const char *game_name)
{
    return dir.file(game_name + 1); // the data folder stands for the "@"
}

TEST(SampleShapes, EveryPartShapeLoadsAndSitsOnTheRestingBike)
{
    ScratchDir dir;
    ASSERT_EQ(sample_write_shapes(dir.path.c_str()), 1);

    const BikeDef *d = bike_definitions[0];
    const WheelDef &front = d->front_wheel, &rear = d->rear_wheel;
    float ground = fminf(front.position[1] - front.ring_radius - front.tube_radius,
                         rear.position[1] - rear.ring_radius - rear.tube_radius);
    float nose = front.position[2] - front.ring_radius - front.tube_radius;
    float tail = rear.position[2] + rear.ring_radius + rear.tube_radius;
    struct Part {
        const char *name;
        const float *body;
    } parts[] = {
        {d->frame_shape, d->frame_position},
        {d->fork_upper_shape, d->fork_upper_position},
        {d->fork_lower_shape, d->fork_lower_position},
        {d->swingarm_shape, d->swingarm_position},
        {d->front_wheel_shape, front.position},
        {d->rear_wheel_shape, rear.position},
        {d->rider_shape, d->rider_position},
    };
    for (const Part &p : parts) {
        Shape *shape = shape_load(plain_path(dir, p.name).c_str());
        ASSERT_NE(shape, nullptr) << p.name;
        EXPECT_GT(shape->count, 0) << p.name;
        for (int i = 0; i < shape->count; i++) {
            const ShapeSphere &s = shape->spheres[i];
            float x = p.body[0] + s.centre[0], y = p.body[1] + s.centre[1],
                  z = p.body[2] + s.centre[2];
            EXPECT_GT(s.radius, 0) << p.name;
            EXPECT_LE(s.radius, 0.45f) << p.name;
            EXPECT_GT(s.mu, 0) << p.name;
            EXPECT_GT(s.spring, 0) << p.name;
            EXPECT_GT(s.damping, 0) << p.name;
            EXPECT_GE(y - s.radius, ground - 1e-4f) << p.name << " sphere " << i;
            EXPECT_LE(y + s.radius, d->rider_position[1] + 1.5f) << p.name << " sphere " << i;
            EXPECT_GE(z - s.radius, nose - 1e-4f) << p.name << " sphere " << i;
            EXPECT_LE(z + s.radius, tail + 1e-4f) << p.name << " sphere " << i;
            EXPECT_LE(fabsf(x) + s.radius, 1.25f) << p.name << " sphere " << i;
        }
    }

    // The tyres are the ring of the wheel definitions.
    for (const WheelDef *wheel : {&front, &rear}) {
        Shape *shape = shape_load(
            plain_path(dir, wheel == &front ? d->front_wheel_shape : d->rear_wheel_shape).c_str());
        ASSERT_NE(shape, nullptr);
        for (int i = 0; i < shape->count; i++) {
            const ShapeSphere &s = shape->spheres[i];
            EXPECT_EQ(s.centre[0], 0);
            EXPECT_NEAR(hypotf(s.centre[1], s.centre[2]), wheel->ring_radius, 1e-5);
            EXPECT_EQ(s.radius, wheel->tube_radius);
        }
    }

    // The gate's panel: a bump when down, and when up (the race tilts it by 3 pi / 16 about its
    // hinge) an edge above the front axle, clear of a bike resting in the first row, whose front
    // wheel is 3.625 ft from the gate statue toward the riders.
    Shape *gate = shape_load(plain_path(dir, "@startgate.shp").c_str());
    ASSERT_NE(gate, nullptr);
    EXPECT_GT(gate->count, 0);
    EXPECT_LT(shape_radius(gate), 3.0f);
    const float tilt = 3 * 3.14159265f / 16, c = cosf(tilt), s = sinf(tilt);
    const float wheel_y = front.position[1], wheel_z = 3.625f + front.position[2];
    const float tyre = front.ring_radius + front.tube_radius;
    float highest = -1;
    for (int i = 0; i < gate->count; i++) {
        const ShapeSphere &g = gate->spheres[i];
        EXPECT_LE(g.centre[1] + g.radius, 0.15f) << "lying down: sphere " << i;
        float y = c * g.centre[1] + s * g.centre[2], z = -s * g.centre[1] + c * g.centre[2];
        EXPECT_GT(hypotf(y - wheel_y, z - wheel_z), tyre + g.radius) << "clear: sphere " << i;
        highest = fmaxf(highest, y + g.radius);
    }
    EXPECT_GT(highest, wheel_y + 0.2f) << "standing in front of the front wheel";
}

} // namespace
