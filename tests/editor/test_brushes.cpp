// The terrain brushes over a field in memory: the weights of a held Raise, the sub-modes, Snap
// back to the snapshot, and Smooth and Smudge against a sample-by-sample reckoning of their means.
#include "tests/editor/editor_fixture.h"

#include "editor/editor.h"
#include "editor/editor_brushes.h"
#include "editor/editor_gradients.h"
#include "editor/editor_panel.h"
#include "editor/editor_undo.h"
#include "shell/frame_loop.h"
#include "world/terrain.h"

#include <gtest/gtest.h>

#include <math.h>
#include <vector>

namespace {

// 257 samples on a side, 2 ft apart, so map feet halve into sample indices: the point (256, 256)
// the strokes aim at is sample (128, 128), and the last sample, 256, lies at 512 ft.
const int N = FIELD_SAMPLES;

// Takes sample indices, not feet. The grid is stored row by row, with i running along x and j
// along z.
float height(int i, int j)
{
    return field.heights[(size_t)j * N + i];
}

// One foot of map per window pixel at zoom 0: Radius is then the brush's outer radius in feet.
struct Brushes : Editor {
    void SetUp() override
    {
        Editor::SetUp();
        // The field is 512 ft across and zoom 0 fits it to the window's height, so 512 pixels give
        // a map scale of exactly 1.
        window_height = 512;
        editor_zoom.value = 0;
        // The sliders are globals that outlive the test, so their values are kept before being set
        // here and put back in TearDown.
        saved_radius = editor_radius.value;
        saved_focus = editor_focus.value;
        editor_radius.value = 64;
        editor_focus.value = 0.5;
    }
    void TearDown() override
    {
        editor_radius.value = saved_radius;
        editor_focus.value = saved_focus;
        Editor::TearDown();
    }
    double saved_radius = 0, saved_focus = 0;

    // A press on the map at (x, z), ticks held there, the release.
    static void stroke(int mode, float x, float z, int ticks)
    {
        editor_select_tool(mode);
        cursor_to(x, z);
        press(LEFT);
        for (int k = 0; k < ticks; k++)
            editor_tick();
        editor_key(LEFT, 0);
    }
};

struct FlatField : Brushes {
    void shape_ground() override
    {
        // Runs before the editor state is loaded, so the snapshot starts flat too and any height
        // read later is the brush's own work.
        for (int k = 0; k < N * N; k++)
            field.heights[k] = 0;
    }
};

TEST_F(FlatField, RaiseFallsOffFromTheInnerRadiusAndAHeldStrokeRaisesOnce)
{
    ASSERT_FLOAT_EQ(editor_map_scale(), 1.0f);
    struct Case {
        int ticks;
    };
    for (Case c : {Case{1}, Case{128}}) {
        SCOPED_TRACE(c.ticks);
        for (int k = 0; k < N * N; k++)
            field.heights[k] = 0;
        // The release of the first case took the raised ground into the snapshot that brushes
        // measure from. Clearing the heights alone would leave the second case starting from those
        // 8 ft, so the flat ground is taken in again.
        editor_snapshot();
        stroke(EDITOR_RAISE, 256, 256, c.ticks);
        // Focus 0.5 of Radius 64 gives full weight out to 32 ft and a straight fall-off from there
        // to 64. At 24 samples, 48 ft, the weight is (64 - 48) / (64 - 32) = 0.5, hence 4 of the 8
        // ft. The same numbers must hold after 1 tick and after 128.
        EXPECT_FLOAT_EQ(height(128, 128), 8);
        EXPECT_FLOAT_EQ(height(128 + 8, 128), 8) << "inside the inner 32 ft";
        EXPECT_FLOAT_EQ(height(128 + 24, 128), 4) << "48 ft out: half way across the fall-off";
        EXPECT_FLOAT_EQ(height(128, 128 - 24), 4);
        EXPECT_EQ(height(128 + 32, 128), 0) << "64 ft out: the brush's edge";
        EXPECT_EQ(height(128 + 40, 128), 0);
        EXPECT_EQ(status(), "OK") << "the release takes the stroke in";
        EXPECT_EQ(field.max_height, 8);
        EXPECT_EQ(field.modified, 1);
    }
}

TEST_F(FlatField, SubModesAndTheLockKeepTheGroundTheyPromise)
{
    struct Case {
        int mode, submode, locked;
        float centre;
    };
    for (Case c : {Case{EDITOR_RAISE, SUBMODE_LOWER_ONLY, 0, 0},
                   Case{EDITOR_LOWER, SUBMODE_RAISE_ONLY, 0, 0},
                   Case{EDITOR_LOWER, SUBMODE_LOWER_ONLY, 0, -8},
                   Case{EDITOR_RAISE, SUBMODE_ASSIGN, 1, 0}}) {
        SCOPED_TRACE(c.mode * 10 + c.submode);
        editor_submode.index = c.submode;
        field.locked = c.locked;
        editor_select_tool(c.mode);
        cursor_to(256, 256);
        press(LEFT);
        editor_tick();
        EXPECT_EQ(status(), "Update needed!");
        EXPECT_FLOAT_EQ(height(128, 128), c.centre);
        editor_key(LEFT, 0);
        // Puts the ground back to 0, so the -8 of the third case does not carry into the locked
        // one, which expects an untouched 0.
        editor_undo_step();
        field.locked = 0;
    }
}

TEST_F(FlatField, GradientPaintClimbsToItsProfileByTheStrengthsShare)
{
    editor_new_gradient(); // from (256, 256) 32 ft along +x
    ProfilePoint *points = (ProfilePoint *)editor_gradient_selected()->points.items;
    // Both ends at 10 make the profile level, so the target is 10 wherever along the gradient the
    // brush stands; the cursor at x = 272 is half way.
    points[0].height = points[1].height = 10;
    editor_strength.value = 0.25;
    editor_focus.value = 1;
    editor_radius.value = 4;
    editor_select_tool(EDITOR_GRADIENT_LINEAR_PAINT);
    cursor_to(272, 256);
    press(LEFT);
    struct Case {
        int ticks;
        float height;
    };
    // Counts across the cases, because they are moments of one held stroke: the ticks in the table
    // are totals since the press, not ticks to add.
    int ticked = 0;
    // Strength 0.25 adds a quarter of the 10 ft at ticks 1, 33, 65 and 97, a step each 32 ticks.
    // Tick 32 therefore still reads 2.5, tick 97 reaches 10, and the ground then stays at the
    // profile instead of climbing past it.
    for (Case c : {Case{1, 2.5f}, Case{32, 2.5f}, Case{33, 5}, Case{97, 10}, Case{300, 10}}) {
        for (; ticked < c.ticks; ticked++)
            editor_tick();
        EXPECT_FLOAT_EQ(height(136, 128), c.height) << c.ticks;
    }
    editor_key(LEFT, 0);
    EXPECT_EQ(status(), "Update needed!") << "a gradient stroke takes no snapshot of its own";
}

TEST_F(Brushes, SnapAtStrengthZeroPutsTheCellBackToTheSnapshot)
{
    editor_strength.value = 0;
    Ground before = ground_now();
    // The cell under (257, 259) has corners (128, 129) .. (129, 130); the ground changed since
    // the snapshot without the editor knowing.
    for (int j = 127; j <= 131; j++)
        for (int i = 127; i <= 130; i++)
            field.heights[(size_t)j * N + i] += 5;
    editor_select_tool(EDITOR_SNAP);
    cursor_to(257, 259);
    press(LEFT);
    editor_tick();
    // Of the 20 samples raised by 5, only the four corners of the cell return to the snapshot; the
    // 16 around them must keep their 5 ft.
    for (int j = 127; j <= 131; j++)
        for (int i = 127; i <= 130; i++) {
            size_t k = (size_t)j * N + i;
            bool cell = i >= 128 && i <= 129 && j >= 129 && j <= 130;
            EXPECT_EQ(field.heights[k], before.heights[k] + (cell ? 0 : 5)) << i << ", " << j;
        }
}

// The snapshot's mean over the disc of r samples about (i, j), indices clamped, sample by sample.
float disc_mean(int i, int j, int r)
{
    double sum = 0;
    int count = 0;
    // Rows r away from the centre are left out. For r = 3 the rows -2 to 2 are 5, 5, 7, 5 and 5
    // samples wide, 27 in all; for r = 1 only the centre row is left, three wide.
    for (int k = 1 - r; k <= r - 1; k++) {
        int w = (int)floor(sqrt((double)r * r - (double)k * k));
        for (int c = i - w; c <= i + w; c++) {
            // Clamping repeats the edge sample instead of dropping it, so the count is the same at
            // the border and edge heights weigh more in the mean.
            int ci = c < 0 ? 0 : (c > N - 1 ? N - 1 : c);
            int cj = j + k < 0 ? 0 : (j + k > N - 1 ? N - 1 : j + k);
            sum += editor_undo.work_heights[(size_t)cj * N + ci];
            count++;
        }
    }
    return (float)(sum / count);
}

TEST_F(Brushes, SmoothTakesTheMeanOfItsDiscUpToTheEdges)
{
    editor_focus.value = 1; // full weight across the brush
    editor_select_tool(EDITOR_SMOOTH);
    struct Case {
        float strength, x, z;
    };
    for (Case c : {Case{0.5f, 200, 300}, Case{3, 200, 300}, Case{7, 6, 500}, Case{16, 510, 2}}) {
        SCOPED_TRACE(c.strength);
        editor_strength.value = c.strength;
        editor_radius.value = 9;
        Ground before = ground_now();
        editor_brush_apply(c.x, c.z);
        // The disc's radius is Strength in whole samples, the fraction cut off, and at least 1.
        int r = c.strength < 1 ? 1 : (int)c.strength;
        int ci = (int)lroundf(c.x / FIELD_SPACING), cj = (int)lroundf(c.z / FIELD_SPACING);
        // Six samples each way is 12 ft, past the 9 ft radius, so the ring just outside the brush
        // is checked for staying untouched as well.
        for (int j = cj - 6; j <= cj + 6; j++)
            for (int i = ci - 6; i <= ci + 6; i++) {
                if (i < 0 || j < 0 || i >= N || j >= N)
                    continue;
                float d = hypotf(i * FIELD_SPACING - c.x, j * FIELD_SPACING - c.z);
                float h0 = before.heights[(size_t)j * N + i];
                float want = d < 9 && disc_mean(i, j, r) != h0 ? disc_mean(i, j, r) : h0;
                EXPECT_NEAR(height(i, j), want, 1e-4) << i << ", " << j;
            }
        // Returns the ground and the work heights to where they were, so the cases do not smooth
        // each other's results.
        editor_undo_step();
    }
    // Below 1 the disc is the sample's row, three wide.
    editor_strength.value = 0.25;
    editor_brush_apply(200, 300);
    // The work heights still hold the ground from before the stroke, so they give the unsmoothed
    // row about sample (100, 150).
    const float *w = editor_undo.work_heights;
    EXPECT_NEAR(height(100, 150), (w[150 * N + 99] + w[150 * N + 100] + w[150 * N + 101]) / 3,
                1e-4);
}

TEST_F(Brushes, SmudgeTakesTheMeanAlongTheWayTheCursorCame)
{
    editor_focus.value = 1;
    editor_radius.value = 7;
    struct Case {
        float strength, x, z, from_x, from_z;
    };
    for (Case c : {Case{4, 200, 300, 205, 297}, Case{16, 200, 300, 190, 311},
                   Case{9, 3, 508, 0, 520}, Case{2.5f, 507, 5, 500, 5}}) {
        SCOPED_TRACE(c.strength);
        editor_strength.value = c.strength;
        editor_select_tool(EDITOR_SMUDGE);
        // Set after the tool is selected and before the brush runs: the direction of the smudge is
        // taken from the cursor to this point.
        editor_state.smudge_point[0] = c.from_x;
        editor_state.smudge_point[1] = c.from_z;
        Ground before = ground_now();
        editor_brush_apply(c.x, c.z);
        float ux = c.from_x - c.x, uz = c.from_z - c.z, length = hypotf(ux, uz);
        ux /= length;
        uz /= length;
        // The point then trails one foot behind the cursor on the same line. Coming from (205,
        // 297) to (200, 300), the way back is (5, -3) over 5.83 ft, so x becomes about 200.86.
        EXPECT_FLOAT_EQ(editor_state.smudge_point[0], c.x + ux);
        int ci = (int)lroundf(c.x / FIELD_SPACING), cj = (int)lroundf(c.z / FIELD_SPACING);
        for (int j = cj - 4; j <= cj + 4; j++)
            for (int i = ci - 4; i <= ci + 4; i++) {
                if (i < 0 || j < 0 || i >= N || j >= N)
                    continue;
                float x = i * FIELD_SPACING, z = j * FIELD_SPACING;
                float h0 = before.heights[(size_t)j * N + i];
                double sum = 0;
                int count = 0;
                // Steps of one foot, half a sample, from the sample itself back along the way the
                // cursor came, for Strength samples' length: Strength 4 averages 8 points at 0 to
                // 7 ft, and 2.5 averages 5.
                for (float t = 0; t < c.strength * FIELD_SPACING; t += FIELD_SPACING / 2, count++)
                    sum += editor_lod_height_at(&field, FIELD_LEVELS, x + ux * t, z + uz * t);
                float want = hypotf(x - c.x, z - c.z) < 7 ? (float)(sum / count) : h0;
                if (fabsf(want - h0) < 1e-6f)
                    want = h0;
                EXPECT_NEAR(height(i, j), want, 1e-4) << i << ", " << j;
            }
        editor_undo_step();
    }
    // Nearer than a foot to where the stroke began, nothing moves yet.
    Ground before = ground_now();
    editor_state.smudge_point[0] = 200.5f;
    editor_state.smudge_point[1] = 300;
    editor_brush_apply(200, 300);
    EXPECT_TRUE(ground_now() == before);
}

}
