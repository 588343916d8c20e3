// Collision shapes: reading ".shp" files, the cache, private copies, broken files, the writer.
#include "platform/kova.h"
#include "platform/kova_test.h"
#include "tests/support/test_files.h"
#include "world/shape.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <string>

namespace {

TEST(Shape, LoadsOnceAndHandsOutPrivateCopies)
{
    ScratchDir dir;
    std::string path = dir.file("part.shp");
    write_text_file(path, "2\n 3 4 0  1 0.8 25000 2500\n\t-0.5e0 1\n2 0.25 1 2 3\n");

    Shape *shape = shape_load(path.c_str());
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape_load(path.c_str()), shape);
    EXPECT_STREQ(shape_name(shape), path.c_str());
    EXPECT_EQ(shape->count, 2);
    EXPECT_EQ(shape->source, nullptr);
    EXPECT_FLOAT_EQ(shape_radius(shape), 6);
    const ShapeSphere &b = shape->spheres[1];
    EXPECT_EQ(b.centre[0], -0.5f);
    EXPECT_EQ(b.centre[2], 2);
    EXPECT_EQ(b.radius, 0.25f);
    EXPECT_EQ(b.damping, 3);

    // The cache is keyed by the whole name, case and all.
    std::string upper = dir.file("PART.shp");
    EXPECT_EQ(shape_load(upper.c_str()), nullptr);

    Shape *one = shape_instance(path.c_str());
    Shape *two = shape_instance(path.c_str());
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    for (Shape *copy : {one, two}) {
        EXPECT_NE(copy, shape);
        EXPECT_EQ(copy->source, shape);
        EXPECT_EQ(copy->count, 2);
        EXPECT_EQ((void *)copy->spheres, (void *)(copy + 1)) << "spheres inside the copy";
        EXPECT_EQ(memcmp(copy->spheres, shape->spheres, 2 * sizeof(ShapeSphere)), 0);
        EXPECT_STREQ(copy->name, path.c_str());
        EXPECT_NE(copy->name, shape->name);
        EXPECT_FLOAT_EQ(shape_radius(copy), 6);
    }
    one->spheres[0].centre[0] = 100; // scratch use by one copy touches nobody else
    EXPECT_EQ(two->spheres[0].centre[0], 3);
    EXPECT_EQ(shape->spheres[0].centre[0], 3);
    free(one);
    free(two);
}

// Placing skips a copy already at the pose, so each change of pose, however small, and a
// return to an earlier pose must still move the spheres (a gate panel tilts a little a tick).
TEST(Shape, EveryChangeOfPoseMovesTheSpheres)
{
    ScratchDir dir;
    std::string path = dir.file("panel.shp");
    write_text_file(path, "2\n 1 0 0  0.5 1 1 1\n 0 0 2  0.5 1 1 1\n");
    Shape *copy = shape_instance(path.c_str());
    ASSERT_NE(copy, nullptr);
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float tilted[9] = {1, 0, 0, 0, 0.8f, 0.6f, 0, -0.6f, 0.8f};
    const float at[3] = {10, 20, 30}, beside[3] = {10, 20, 30.5f};
    const struct {
        const float *position, *rotation;
        float far[3]; // where the second sphere lands
    } poses[] = {
        {at, identity, {10, 20, 32}},   {at, identity, {10, 20, 32}},
        {at, tilted, {10, 21.2f, 31.6f}}, {beside, tilted, {10, 21.2f, 32.1f}},
        {beside, identity, {10, 20, 32.5f}}, {at, identity, {10, 20, 32}},
    };
    for (const auto &pose : poses) {
        shape_place(copy, pose.position, pose.rotation);
        for (int k = 0; k < 3; k++) {
            EXPECT_FLOAT_EQ(copy->spheres[1].centre[k], pose.far[k]) << k;
            EXPECT_FLOAT_EQ(copy->spheres[0].centre[k], pose.position[k] + (k == 0));
            // The box follows the spheres.
            float c0 = copy->spheres[0].centre[k], c1 = copy->spheres[1].centre[k];
            EXPECT_EQ(copy->placed_low[k], fminf(c0, c1) - 0.5f) << k;
            EXPECT_EQ(copy->placed_high[k], fmaxf(c0, c1) + 0.5f) << k;
        }
    }
    // A pose that is not a number makes the box all of space.
    const float lost[3] = {NAN, 20, 30};
    shape_place(copy, lost, identity);
    EXPECT_EQ(copy->placed_low[0], -INFINITY);
    EXPECT_EQ(copy->placed_high[0], INFINITY);
    free(copy);
}

// The box the pair tests cull by, taken without placing: it must hold every placed sphere at
// any pose, be the placed box itself once placed there, and give up on a pose not finite.
TEST(Shape, ItsBoxHoldsThePlacedSpheresAtAnyPose)
{
    ScratchDir dir;
    std::string path = dir.file("rider.shp");
    write_text_file(path, "4\n 0.3 1.7 -0.2  0.4 1 1 1\n -0.5 0.2 0.9  0.25 1 1 1\n"
                          " 1.1 -0.4 0.1  0.6 1 1 1\n 0 0 0  0.05 1 1 1\n");
    Shape *copy = shape_instance(path.c_str());
    ASSERT_NE(copy, nullptr);
    uint32_t state = 99;
    auto draw = [&state](double lo, double hi) {
        state = state * 1664525u + 1013904223u;
        return lo + (hi - lo) * (double)(state >> 8) / 16777216.0;
    };
    for (int k = 0; k < 2000; k++) {
        dQuaternion q = {draw(-1, 1), draw(-1, 1), draw(-1, 1), draw(-1, 1)};
        dNormalize4(q);
        dMatrix3 r;
        dRfromQ(r, q);
        float rotation[9], position[3];
        for (int e = 0; e < 9; e++)
            rotation[e] = (float)r[e / 3 * 4 + e % 3];
        if (k % 4 == 0) { // square to the axes, where the turned box is the placed one exactly
            static const float square[2][9] = {{1, 0, 0, 0, 1, 0, 0, 0, 1},
                                               {0, 0, 1, 0, 1, 0, -1, 0, 0}};
            memcpy(rotation, square[k / 4 % 2], sizeof rotation);
        }
        for (float &p : position)
            p = (float)draw(-3000, 3000);
        float low[3], high[3];
        shape_box(copy, position, rotation, low, high);
        shape_place(copy, position, rotation);
        for (int axis = 0; axis < 3; axis++) {
            ASSERT_LE(low[axis], copy->placed_low[axis]) << k << " " << axis;
            ASSERT_GE(high[axis], copy->placed_high[axis]) << k << " " << axis;
            // Turned, the box of the shape is no wider than its diagonal (4.32 ft) and the margins.
            EXPECT_LT(high[axis] - low[axis], 4.45f) << k << " " << axis;
        }
        float again_low[3], again_high[3];
        shape_box(copy, position, rotation, again_low, again_high);
        EXPECT_EQ(memcmp(again_low, copy->placed_low, sizeof again_low), 0) << k;
        EXPECT_EQ(memcmp(again_high, copy->placed_high, sizeof again_high), 0) << k;
    }
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, lost[3] = {10, NAN, 30};
    float low[3], high[3];
    shape_box(copy, lost, identity, low, high);
    EXPECT_EQ(low[1], -INFINITY);
    EXPECT_EQ(high[1], INFINITY);
    free(copy);
}

TEST(Shape, EmptyShapeHasNoReach)
{
    ScratchDir dir;
    std::string path = dir.file("empty.shp");
    write_text_file(path, "0");
    Shape *shape = shape_load(path.c_str());
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->count, 0);
    EXPECT_EQ(shape_radius(shape), 0);
    Shape *copy = shape_instance(path.c_str());
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->name, path.c_str());
    free(copy);
}

TEST(Shape, BrokenFilesGiveNothingAndAreNotCached)
{
    struct Case {
        const char *what;
        const char *text;
    } cases[] = {
        {"empty", ""},
        {"no count", "spheres 1"},
        {"negative count", "-1\n"},
        {"one sphere short", "2\n1 2 3 4 5 6 7\n"},
        {"sphere cut short", "1\n1 2 3 4 5 6\n"},
        {"a word in a sphere", "1\n1 2 x 4 5 6 7\n"},
        {"count past the cap", "65537\n1 2 3 4 5 6 7\n"},
        {"count of two thousand million", "2000000000\n1 2 3 4 5 6 7\n"},
    };
    ScratchDir dir;
    for (const Case &c : cases) {
        std::string path = dir.file(std::string(c.what) + ".shp");
        write_text_file(path, c.text);
        EXPECT_EQ(shape_load(path.c_str()), nullptr) << c.what;
        EXPECT_EQ(shape_instance(path.c_str()), nullptr) << c.what;
    }
    EXPECT_EQ(shape_load(dir.file("missing.shp").c_str()), nullptr);

    // Nothing of a failed load stays behind: the mended file loads afresh.
    std::string path = dir.file("one sphere short.shp");
    write_text_file(path, "2\n1 2 3 4 5 6 7\n0 0 0 1 1 1 1\n");
    Shape *shape = shape_load(path.c_str());
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->count, 2);
}

// Values that would make the physics ask for gigabytes, crawl or assert refuse the file, and
// the log names the file and the value.
TEST(Shape, AbsurdValuesAreRefusedWithTheirReason)
{
    struct Case {
        const char *what;
        const char *sphere;
        const char *logged;
    } cases[] = {
        {"huge radius", "0 0 0  1e6 0.5 25000 2500", "has radius 1e+06"},
        {"radius 1e30", "0 0 0  1e30 1e30 1e30 1e30", "has radius 1e+30"},
        {"negative radius", "0 0 0  -1 0.5 25000 2500", "has radius -1"},
        {"spring past float", "0 0 0  0.5 0.5 1e40 2500", "has spring inf"},
        {"huge spring", "0 0 0  0.5 0.5 1e9 2500", "has spring 1e+09"},
        {"negative damping", "0 0 0  0.5 0.5 25000 -5", "has damping -5"},
        {"huge damping", "0 0 0  0.5 0.5 25000 1e7", "has damping 1e+07"},
        {"huge mu", "0 0 0  0.5 1e3 25000 2500", "has mu 1000"},
        {"centre past float", "0 1e39 0  0.5 0.5 25000 2500", "has no finite centre"},
        {"nan is no number", "0 0 0  nan 0.5 25000 2500", "is cut short or not numbers"},
    };
    ScratchDir dir;
    kova_base_reset();
    std::string log = dir.file("log.txt");
    kova_log_naming(("KOVA_LOGFILE=" + log).c_str());
    for (const Case &c : cases) {
        std::string path = dir.file(std::string(c.what) + ".shp");
        write_text_file(path, std::string("2\n0 0 0 0.5 0.5 25000 2500\n") + c.sphere + "\n");
        EXPECT_EQ(shape_load(path.c_str()), nullptr) << c.what;
        std::string text = read_text_file(log);
        EXPECT_NE(text.find("Shape " + path + ": sphere 1 " + c.logged), std::string::npos)
            << c.what << "\n" << text;
    }
    // The bounds themselves are values a modder may use.
    std::string path = dir.file("largest.shp");
    write_text_file(path, "1\n-1e4 0 1e4  5 100 1e6 1e5\n");
    EXPECT_NE(shape_load(path.c_str()), nullptr);
    kova_base_reset();
}

TEST(Shape, WriterRoundTripsEveryFloat)
{
    ScratchDir dir;
    std::string path = dir.file("sub/written.shp");
    const ShapeSphere spheres[2] = {
        {{0.1f, -1.0f / 3, 7e-8f}, 0.33333334f, 0.8f, 25000, 2500},
        {{-1234.5678f, 3.4e10f, 0}, 1e-3f, 1, 0.3f, 1.0f / 7},
    };
    ASSERT_EQ(shape_save(path.c_str(), spheres, 2), 1);
    Shape *shape = shape_load(path.c_str());
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->count, 2);
    EXPECT_EQ(memcmp(shape->spheres, spheres, sizeof spheres), 0);

    EXPECT_EQ(shape_save(dir.file("sub/written.shp/under a file").c_str(), spheres, 2), 0);
}

} // namespace
