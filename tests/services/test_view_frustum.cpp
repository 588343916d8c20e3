// The view culling test: spheres inside, touching and wholly outside a camera's frustum, and no
// culling at all while no view is set.
#include "services/gfx/view_frustum.h"

#include <gtest/gtest.h>

#include <math.h>

namespace {

struct ViewCulling : ::testing::Test {
    void TearDown() override { view_frustum_clear(); }
};

TEST_F(ViewCulling, SpheresAgainstACameraLookingDownMinusZ)
{
    // The eye at (10, 2, 30) with the identity orientation: right +x, up +y, looking along -z;
    // half extents 1 across (90 degrees) and 0.75 up, near 0.25, far 5000.
    const float eye[3] = {10, 2, 30}, identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    view_frustum_set(eye, identity, 1.0f, 0.75f, 0.25f, 5000);
    struct Case {
        const char *what;
        float x, y, z, radius;
        int visible;
    } cases[] = {
        {"straight ahead", 10, 2, 10, 1, 1},
        {"behind the eye", 10, 2, 40, 3, 0},
        {"behind, but reaching past the near plane", 10, 2, 32, 3, 1},
        {"beyond the far plane", 10, 2, 30 - 5010, 5, 0},
        {"reaching back inside the far plane", 10, 2, 30 - 5003, 5, 1},
        // 20 ahead, the side plane x = depth lies at x = 30; its distance grows by sqrt 2.
        {"just outside the right side", 30 + 1.6f * sqrtf(2.0f), 2, 10, 1.5f, 0},
        {"touching the right side", 30 + 1.4f * sqrtf(2.0f), 2, 10, 1.5f, 1},
        {"outside the left side", -10 - 2.0f * sqrtf(2.0f) - 0.01f, 2, 10, 2, 0},
        // Up to 15 above the eye at 20 ahead; the plane's distance grows by 1.25.
        {"above the top", 10, 2 + 15 + 1.25f * 1.1f, 10, 1, 0},
        {"under the bottom edge, touching", 10, 2 - 15 - 1.25f * 0.9f, 10, 1, 1},
    };
    for (const Case &c : cases) {
        const float centre[3] = {c.x, c.y, c.z};
        EXPECT_EQ(view_sphere_visible(centre, c.radius), c.visible) << c.what;
    }
    view_frustum_clear();
    const float behind[3] = {10, 2, 40};
    EXPECT_EQ(view_sphere_visible(behind, 1), 1) << "no view set: everything is drawn";
}

TEST_F(ViewCulling, TheCameraTurnsWithItsOrientation)
{
    // Columns right, up, backward: a camera turned to look along +x (backward -x).
    const float eye[3] = {0, 0, 0};
    const float looking_along_x[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    view_frustum_set(eye, looking_along_x, 1.0f, 0.75f, 0.25f, 5000);
    const float ahead[3] = {50, 0, 0}, behind[3] = {-50, 0, 0}, aside[3] = {0, 0, 60};
    EXPECT_EQ(view_sphere_visible(ahead, 1), 1);
    EXPECT_EQ(view_sphere_visible(behind, 1), 0);
    EXPECT_EQ(view_sphere_visible(aside, 1), 0);
}

} // namespace
