// The object tools on the sample track: timing gates, billboards, statues, decals and tiles
// placed, moved and deleted, and what the track's writers save of them read back by the loader.
#include "tests/editor/editor_fixture.h"

#include "editor/editor.h"
#include "editor/editor_objects.h"
#include "editor/editor_panel.h"
#include "editor/editor_undo.h"
#include "services/files/file_test.h"
#include "shell/frame_loop.h"
#include "tests/support/test_files.h"
#include "tests/world/track_fixtures.h"
#include "tools/sample_data.h"
#include "tools/sample_track.h"
#include "world/billboards.h"
#include "world/statues.h"
#include "world/terrain.h"
#include "world/timing_gates.h"
#include "world/track_loader.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string>

namespace {

// Plays the editor's tools with simulated presses, drags and keys, then reads the world's own
// tables to see what changed. A test selects a tool, presses with click, aims with drag_to or
// cursor_to and ends the stroke with release. Later steps work on what earlier ones left, so their
// order matters. The accessors below cast the untyped item arrays and return references into live
// storage, which is why values needed after an edit are copied first. Tests that save keep such
// copies across reload and compare the loaded tables with them.
Statue &statue(int i)
{
    return ((Statue *)statues.items)[i];
}

Billboard &billboard(int i)
{
    return ((Billboard *)billboards.items)[i];
}

// Decals live in the terrain record and not in a table of their own, so the index counts into
// terrain_record.decals.
Decal &decal(int i)
{
    return ((Decal *)terrain_record.decals.items)[i];
}

TEST_F(TrackEditor, GatesMoveAndTurnButNeverOntoTheirCentreAndSaveAsLeft)
{
    editor_select_tool(EDITOR_TIMING_GATE);
    TimingGate g = timing_gates[3];
    click(g.centre[0], g.centre[2]);
    EXPECT_EQ(editor_state.selected_gate, 3);
    EXPECT_EQ(editor_state.drag_handle, HANDLE_MOVE);
    drag_to(g.centre[0] + 30, g.centre[2] - 20);
    release();
    // The expected place is read back from the cursor instead of being computed as +30, -20, so
    // the exact comparisons don't depend on how closely drag_to reaches its target.
    float p[2];
    cursor_map(p);
    EXPECT_EQ(timing_gates[3].centre[0], p[0]);
    EXPECT_EQ(timing_gates[3].centre[1], 0) << "a moved gate stands at height 0";
    EXPECT_EQ(timing_gates[3].centre[2], p[1]);
    EXPECT_EQ(terrain_record.modified, 1);

    // Its direction handle, at the radius along the direction: turned to 25 ft across +x.
    const TimingGate &m = timing_gates[3];
    // The direction need not have unit length, so it is divided by its length first. A direction
    // of (3, 4) with radius 10 puts the handle at +6, +8 from the centre.
    float length = hypotf(m.direction[0], m.direction[2]);
    click(m.centre[0] + m.direction[0] / length * m.radius,
          m.centre[2] + m.direction[2] / length * m.radius);
    EXPECT_EQ(editor_state.drag_handle, HANDLE_TURN);
    drag_to(m.centre[0] + 25, m.centre[2]);
    cursor_map(p);
    // The cursor is level with the centre, so the distance between them is just the x offset,
    // about 25. The direction keeps the raw offset to the cursor, which is why its z is compared
    // exactly.
    EXPECT_NEAR(timing_gates[3].radius, p[0] - m.centre[0], 1e-4);
    EXPECT_EQ(timing_gates[3].direction[2], p[1] - m.centre[2]);
    TimingGate turned = timing_gates[3];
    // Still the same stroke, now 0.4 from the centre. An offset that short gives no usable
    // direction, so the gate must keep its last good turn.
    drag_to(m.centre[0] + 0.4f, m.centre[2]);
    EXPECT_EQ(timing_gates[3].radius, turned.radius) << "onto the centre the turn is ignored";
    EXPECT_EQ(timing_gates[3].direction[0], turned.direction[0]);
    release();

    // Open ground near the field's corner: a press that hits no gate drops the selection.
    click(5, 5);
    EXPECT_EQ(editor_state.selected_gate, -1);
    EXPECT_EQ(editor_state.drag_handle, HANDLE_NONE);
    release();

    // The refused turn changed nothing, so "turned" still holds what the file should give back. A
    // failed save stops the test here, since reload would then bring the old gates.
    ASSERT_EQ(gates_save(), 1);
    reload();
    EXPECT_NEAR(timing_gates[3].centre[0], turned.centre[0], 1e-5);
    EXPECT_NEAR(timing_gates[3].centre[2], turned.centre[2], 1e-5);
    EXPECT_NEAR(timing_gates[3].radius, turned.radius, 1e-5);
    EXPECT_NEAR(timing_gates[3].direction[0], turned.direction[0], 1e-5);
}

TEST_F(TrackEditor, GatesStayPutOnALockedGround)
{
    editor_select_tool(EDITOR_TIMING_GATE);
    TimingGate g = timing_gates[2];
    // Locked before the press, so the whole stroke runs on locked ground.
    terrain_record.locked = 1;
    click(g.centre[0], g.centre[2]);
    drag_to(g.centre[0] + 30, g.centre[2]);
    release();
    EXPECT_EQ(timing_gates[2].centre[0], g.centre[0]);
    // The record is global, so the lock is taken off again and not left for later code.
    terrain_record.locked = 0;
}

TEST_F(TrackEditor, BillboardsArePickedPaintedDeletedAndSaved)
{
    editor_select_tool(EDITOR_BILLBOARDS);
    // Entries below first_track_billboard are the flaggers and roost. Those from "count" on are
    // the ones this test adds.
    int first = first_track_billboard, count = billboards.count;
    Billboard pattern = billboard(first);
    click(pattern.x, pattern.z);
    release();
    // A press on an existing billboard selects it and places nothing. Its height also goes into
    // the panel's value.
    EXPECT_EQ(editor_state.selected_billboard, first);
    EXPECT_EQ(editor_state.placed_billboard, -1);
    EXPECT_EQ(editor_billboard_height.value, pattern.height_above_ground);

    // A press on open ground places a copy; a drag lays more, a width apart or more.
    const float x0 = 420, z0 = 300;
    click(x0, z0);
    ASSERT_EQ(billboards.count, count + 1);
    EXPECT_EQ(editor_state.placed_billboard, count);
    float width = pattern.height * pattern.aspect;
    // Steps of half a foot over six widths, so the spacing rule and not the step decides where
    // copies go. One at the press and one per width makes about six, and the bounds below allow
    // one either way.
    for (float x = x0; x < x0 + 6 * width; x += 0.5f)
        drag_to(x, z0);
    release();
    int placed = billboards.count - count;
    EXPECT_GE(placed, 5);
    EXPECT_LE(placed, 7);
    for (int i = count; i < billboards.count; i++) {
        const Billboard &b = billboard(i);
        // Compared as pointers, so the copy shares the pattern's string. After the reload below
        // the text is compared instead.
        EXPECT_EQ(b.texture_file, pattern.texture_file);
        EXPECT_EQ(b.height, pattern.height);
        EXPECT_EQ(b.r, pattern.r);
        // y is absolute: each copy stands on the ground at its own spot plus its height above it,
        // not at the pattern's y.
        EXPECT_FLOAT_EQ(b.y, terrain_height(&terrain_record, b.x, b.z) + b.height_above_ground);
        // The first copy has no earlier one in the stroke. The drag runs toward +x, so the
        // difference is positive without fabsf.
        if (i > count) {
            EXPECT_GE(b.x - billboard(i - 1).x, width - 0.01f) << i;
        }
    }
    // The sort list holds two entries per billboard, 20 for 10, and has to follow both placing and
    // deleting.
    EXPECT_EQ(billboard_sort_list.count, 2 * billboards.count);

    // "x" takes the one under the cursor; nothing below the track's own ones goes.
    Billboard last = billboard(billboards.count - 1);
    Editor::cursor_to(last.x, last.z);
    EXPECT_EQ(editor_key('x', 1), 1);
    EXPECT_EQ(billboards.count, count + placed - 1);
    EXPECT_EQ(billboard_sort_list.count, 2 * billboards.count);
    // The entry just below the track's own ones, the nearest case to the limit. The key is pressed
    // right on it and must still delete nothing.
    Billboard flagger = billboard(first - 1);
    Editor::cursor_to(flagger.x, flagger.z);
    editor_key('x', 1);
    EXPECT_EQ(billboards.count, count + placed - 1) << "flaggers and roost stay";

    ASSERT_EQ(billboard_save(), 1);
    Billboard kept = billboard(count);
    reload();
    // The total includes the flaggers and roost, so an equal count also shows that they are not
    // saved with the track's own and loaded twice.
    ASSERT_EQ(billboards.count, count + placed - 1);
    EXPECT_NEAR(billboard(count).x, kept.x, 1e-4);
    EXPECT_NEAR(billboard(count).z, kept.z, 1e-4);
    EXPECT_STREQ(billboard(count).texture_file, kept.texture_file);
}

TEST_F(TrackEditor, StatuesMoveTurnDuplicateAndDeleteAndStartingGatesFollowTheirStatues)
{
    editor_select_tool(EDITOR_STATUES);
    int k = first_track_statue, count = statues.count;
    Statue s = statue(k);
    click(s.x, s.z);
    EXPECT_EQ(editor_state.selected_statue, k);
    EXPECT_EQ(editor_state.drag_handle, HANDLE_MOVE);
    drag_to(430, 320);
    release();
    float p[2];
    cursor_map(p);
    EXPECT_EQ(statue(k).x, p[0]);
    EXPECT_FLOAT_EQ(statue(k).y, terrain_height(&terrain_record, p[0], p[1]));

    // The turn handle sits four marker scales behind it; turned to face away from the cursor.
    float behind = editor_pick_radius() * 8;
    // Yaw 0 faces +z, so behind is the position minus (sin yaw, cos yaw) times the distance. At
    // yaw 0 the handle is straight toward -z.
    click(statue(k).x - behind * sinf(statue(k).yaw), statue(k).z - behind * cosf(statue(k).yaw));
    EXPECT_EQ(editor_state.drag_handle, HANDLE_TURN);
    drag_to(statue(k).x, statue(k).z + 20);
    release();
    // The cursor is toward +z, so the statue faces -z. That heading can be stored as pi or -pi,
    // hence the fabsf.
    EXPECT_NEAR(fabsf(statue(k).yaw), (float)M_PI, 0.05f);

    // "d" copies the selection to the cursor; "x" deletes what is under it.
    Editor::cursor_to(460, 330);
    EXPECT_EQ(editor_key('d', 1), 1);
    ASSERT_EQ(statues.count, count + 1);
    EXPECT_EQ(statue(count).model_file, statue(k).model_file);
    EXPECT_EQ(statue(count).shape_file, statue(k).shape_file);
    EXPECT_EQ(statue(count).yaw, statue(k).yaw);
    // Copying leaves the original selected, not the new statue.
    EXPECT_EQ(editor_state.selected_statue, k);
    Statue next = statue(k + 1);
    Editor::cursor_to(next.x, next.z);
    EXPECT_EQ(editor_key('x', 1), 1);
    ASSERT_EQ(statues.count, count);
    // The slot is filled by another statue after the deletion, so an index taken earlier may mean
    // a different statue now.
    EXPECT_NE(statue(k + 1).x, next.x);

    // A starting gate's statue may be moved; it is never deleted.
    int gate = starting_gates_statue[0];
    // The gate's statue index is read after the deletion above and again after the reload, as
    // statue indices can shift.
    Statue g = statue(gate);
    Editor::cursor_to(g.x, g.z);
    editor_key('x', 1);
    EXPECT_EQ(statues.count, count);
    click(g.x, g.z);
    EXPECT_EQ(editor_state.selected_statue, gate);
    drag_to(g.x + 10, g.z);
    release();
    float gx = statue(gate).x;

    Statue moved = statue(k), copy = statue(count - 1);
    // Statues and gates have separate writers, and both must run before the reload for the moved
    // starting gate to agree with its statue.
    ASSERT_EQ(statue_save(), 1);
    ASSERT_EQ(gates_save(), 1);
    reload();
    ASSERT_EQ(statues.count, count);
    EXPECT_NEAR(statue(k).x, moved.x, 1e-4);
    EXPECT_NEAR(statue(k).yaw, moved.yaw, 1e-4);
    EXPECT_NEAR(statue(count - 1).x, copy.x, 1e-4);
    EXPECT_NEAR(statue(starting_gates_statue[0]).x, gx, 1e-3) << "the gate follows its statue";
}

TEST_F(TrackEditor, StatueTurnsKeepTheirMarkersAndALockedGroundKeepsTheStatues)
{
    editor_select_tool(EDITOR_STATUES);
    struct Case {
        float yaw;
        int locked;
        float low, high; // the yaw afterwards lies between
    };
    const float pi = (float)M_PI;
    // A yaw outside -pi to pi carries a marker that turning must keep. 3.5 is not turned at all.
    // From -7 the new heading, -0.75 pi, is stored 4 pi lower as -4.75 pi, about -14.9, which lies
    // between -5 pi and -3 pi.
    for (Case c : {Case{3.5f, 0, 3.5f, 3.5f}, Case{-7, 0, -5 * pi, -3 * pi},
                   Case{0.3f, 1, 0.3f, 0.3f}, Case{0.3f, 0, -pi, pi}}) {
        // Gives each case its own number: 0.3 locked shows as 4 and 0.3 unlocked as 3.
        SCOPED_TRACE(c.yaw * 10 + c.locked);
        int k = first_track_statue + 2;
        statue(k).yaw = c.yaw;
        terrain_record.locked = c.locked;
        Statue before = statue(k);
        // The turn handle held and dragged to (x + 20, z + 20): the statue turns away from it.
        editor_state.selected_statue = k;
        // The held handle and button are set directly, so no press has to find the handle of a
        // statue with a marked yaw.
        editor_state.drag_handle = HANDLE_TURN;
        editor_state.button_state = 1;
        drag_to(before.x + 20, before.z + 20);
        release();
        EXPECT_GE(statue(k).yaw, c.low);
        EXPECT_LE(statue(k).yaw, c.high);
        // Picks out the cases that really turn, whose range is 2 pi wide. Adding 8 pi keeps fmodf
        // positive: -4.75 pi and -0.75 pi both come to 1.25 pi.
        if (c.high - c.low > 3) {
            EXPECT_NEAR(fmodf(statue(k).yaw + 8 * pi, 2 * pi), fmodf(-0.75f * pi + 8 * pi, 2 * pi),
                        0.05f);
        }
        editor_state.drag_handle = HANDLE_MOVE;
        editor_state.button_state = 1;
        drag_to(before.x + 30, before.z);
        release();
        // Moving works with any marker in the yaw; only the lock stops it.
        EXPECT_EQ(statue(k).x != before.x, !c.locked);
        terrain_record.locked = 0;
    }
}

TEST_F(TrackEditor, DecalsArePlacedMovedTurnedAndDeletedWithTheFilter)
{
    editor_select_tool(EDITOR_DECALS);
    Terrain *t = &terrain_record;
    ASSERT_NE(t->decals.items, nullptr);
    Decal seed = {7, 300, 300, 0.5f, 4, 1, sinf(0.5f), cosf(0.5f)};
    kova_grow_array_append(&t->decals, &seed);
    // The grid takes the decal's index, so the append has to come first. Index 0 is right because
    // the array was empty.
    terrain_decal_grid_add(t, 0);
    editor_state.selected_decal = 0;
    // A spacing of 0.75 on a decal of size 4 is a step of 3, or 1.5 each side of its centre.
    editor_decal_spacing.value = 0.75;

    // A click on open ground places a copy turned to flow from the pattern.
    editor_orientation.index = ORIENT_FLOW;
    click(320, 300);
    release();
    ASSERT_EQ(t->decals.count, 2);
    EXPECT_EQ(editor_state.selected_decal, 1);
    // Angles run from +z toward +x. The pattern lies about 20 toward -x, so atan2(-20, 0) gives
    // -pi/2.
    EXPECT_NEAR(decal(1).angle, atan2f(300 - decal(1).x, 0), 0.05f);
    EXPECT_EQ(decal(1).texture, 7);

    // "d" on the selected decal itself goes ahead along its own heading, never to NaN.
    for (int orientation : {ORIENT_COPY, ORIENT_FLOW, ORIENT_FLOW2, ORIENT_UPHILL}) {
        SCOPED_TRACE(orientation);
        editor_orientation.index = orientation;
        const Decal &s = decal(editor_state.selected_decal);
        Editor::cursor_to(s.x, s.z);
        float p[2];
        cursor_map(p);
        // Puts the decal exactly under the cursor, so the offset between them is zero and gives no
        // direction to orient by.
        decal(editor_state.selected_decal).x = p[0];
        decal(editor_state.selected_decal).z = p[1];
        int before = t->decals.count;
        Decal pattern = decal(editor_state.selected_decal);
        editor_key('d', 1);
        ASSERT_EQ(t->decals.count, before + 1);
        const Decal &n = decal(t->decals.count - 1);
        EXPECT_TRUE(isfinite(n.x) && isfinite(n.z) && isfinite(n.angle));
        EXPECT_LT(hypotf(n.x - p[0], n.z - p[1]), 2 * n.size);
        if (orientation == ORIENT_FLOW2) {
            // Head to tail: the new one's head on the pattern's tail.
            float half = pattern.size * 0.75f / 2;
            // With equal headings and a half step of 1.5, the new centre lies 3 behind the
            // pattern's.
            EXPECT_NEAR(n.x + n.sin_angle * half, pattern.x - pattern.sin_angle * half, 1e-3);
            EXPECT_NEAR(n.z + n.cos_angle * half, pattern.z - pattern.cos_angle * half, 1e-3);
        }
    }

    // Move and turn the first.
    click(300, 300);
    EXPECT_EQ(editor_state.drag_handle, HANDLE_MOVE);
    EXPECT_EQ(editor_state.selected_decal, 0);
    drag_to(250, 250);
    release();
    EXPECT_NEAR(decal(0).x, 250, 1);
    float behind = editor_pick_radius() * 8;
    click(decal(0).x - behind * decal(0).sin_angle, decal(0).z - behind * decal(0).cos_angle);
    EXPECT_EQ(editor_state.drag_handle, HANDLE_TURN);
    // Facing away from a cursor toward -z means facing +z, angle 0. The stored cosine has to
    // follow the angle, as it is kept beside it.
    drag_to(decal(0).x, decal(0).z - 20);
    release();
    EXPECT_NEAR(decal(0).angle, 0, 0.05f);
    EXPECT_NEAR(decal(0).cos_angle, 1, 0.01f);

    // With Hide different only the selection's texture goes; "X" clears 50 ft round the cursor.
    Decal other = seed;
    other.texture = 9;
    other.x = 310;
    kova_grow_array_append(&t->decals, &other);
    terrain_decal_grid_add(t, t->decals.count - 1);
    editor_state.selected_decal = 1;
    editor_hide_different.index = 1;
    // The moved decal at (250, 250) is 78 ft away, outside the 50 ft. The one of texture 9 is
    // right under the cursor but hidden by the filter, so both stay.
    Editor::cursor_to(310, 300);
    editor_key('X', 1);
    ASSERT_EQ(t->decals.count, 2) << "the moved one and the other texture's";
    EXPECT_EQ(decal(1).texture, 9);
    EXPECT_EQ(editor_state.selected_decal, 0) << "the last of the kept texture";
    editor_hide_different.index = 0;
    // With the filter off, texture no longer protects a decal. The nearest one is about 20 ft
    // away.
    Editor::cursor_to(250, 230);
    editor_key('x', 1);
    EXPECT_EQ(t->decals.count, 2) << "nothing within the pick radius";
}

TEST_F(TrackEditor, TilesPaintWithMatchingCornersAndSave)
{
    editor_select_tool(EDITOR_TILEMAP_EDIT);
    Terrain *t = &terrain_record;
    int side = 1 << t->levels;
    editor_tile.value = 1; // dirt, over the grass of the field's corner
    // The panel's radius is a global value, put back after the stroke. A radius of 1 confines the
    // paint to a single tile.
    double saved_radius = editor_radius.value;
    editor_radius.value = 1;
    // Tile (10, 10) has its centre at sample (21, 21), 42 ft in.
    click(42, 42);
    // A brush stroke gets a tick while the button is down, before release ends it.
    editor_tick();
    release();
    editor_radius.value = saved_radius;
    // Rows run along x, so the index is z * side + x. The map is read through t at every call,
    // which lets the same lambda serve after the reload.
    auto tile = [&](int x, int z) { return t->tile_map[z * side + x]; };
    // A code holds one ground type from bit 16, another from bit 8 and the corner bits lowest.
    // Full dirt is dirt in both with no corners, 65792.
    EXPECT_EQ(t->tile_codes[tile(10, 10)], 1 << 16 | 1 << 8);
    // Each neighbour has dirt at the corners that touch the painted tile, grass elsewhere.
    struct Case {
        int dx, dz, corners;
    };
    // Bit 1 is the corner at +x +z, 2 at -x +z, 4 at +x -z and 8 at -x -z. The tile at dz -1
    // touches with both its +z corners, so it gets 1 | 2 = 3 and the code 259.
    for (Case c : {Case{-1, -1, 1}, Case{0, -1, 3}, Case{1, -1, 2}, Case{-1, 0, 5}, Case{1, 0, 10},
                   Case{-1, 1, 4}, Case{0, 1, 12}, Case{1, 1, 8}}) {
        SCOPED_TRACE(c.corners);
        int code = t->tile_codes[tile(10 + c.dx, 10 + c.dz)];
        EXPECT_EQ(code, 0 << 16 | 1 << 8 | c.corners);
    }
    EXPECT_EQ(t->modified, 1);
    ASSERT_EQ(terrain_save(t, "@rabbithill"), 1);
    uint8_t painted = tile(10, 10), beside = tile(11, 10);
    reload();
    EXPECT_EQ(tile(10, 10), painted);
    EXPECT_EQ(tile(11, 10), beside);
}

}
