// Statues and billboards: the sample track's scenery loads beside its course and saves back
// unchanged; colour prefixes; orientation on the slope; the grid query; names kept for saving;
// a moved starting gate saved with the gates.
#include "world/statues.h"

#include "services/files/file_layer.h"
#include "services/files/file_test.h"
#include "services/util/message.h"
#include "shell/game_lists.h"
#include "tests/world/track_fixtures.h"
#include "tests/world/world_fixtures.h"
#include "tools/sample_data.h"
#include "tools/sample_track.h"
#include "world/lighting.h"
#include "world/roost.h"
#include "world/shape.h"
#include "world/terrain.h"
#include "world/terrain_shading.h"
#include "world/timing_gates.h"
#include "world/track_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <math.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// Casts without checking the index. The tests call it again after each add instead of keeping the
// reference.
const Statue &statue(int i)
{
    return ((const Statue *)statues.items)[i];
}

const Billboard &billboard(int i)
{
    return ((const Billboard *)billboards.items)[i];
}

// The map has 2^levels tiles a side, stored in rows along z. With 8 a side, a point 1.5 tiles
// along x and 2 along z is entry 2 * 8 + 1 = 17. The position must lie on the terrain, as nothing
// is clamped.
int tile_at(float x, float z)
{
    const Terrain *t = &terrain_record;
    int n = 1 << t->levels;
    return t->tile_map[(int)(z / t->tile_size) * n + (int)(x / t->tile_size)];
}

// Copies the result, because the list handed back lies in storage that the next query uses again.
std::vector<int32_t> query(float x, float z)
{
    const int32_t *list = nullptr;
    int count = statue_grid_query(x, z, &list);
    return std::vector<int32_t>(list, list + count);
}

TEST(Scenery, SampleTrackLoadsBesideItsCourseAndSavesBackUnchanged)
{
    GameFolders g;
    ASSERT_EQ(sample_write_all(g.data.c_str()), 1);
    file_layer_reset();
    track_dir = "rabbithill";
    ASSERT_EQ(track_load(), 1);
    // The tile code of the grass, the first of the base tiles.
    const int GRASS = 0;

    // The file's statues stand on the grass off the course, with their models and shapes, on
    // the ground, and in the grid's query around them.
    ASSERT_GT(statues.count, first_track_statue + 30);
    // Starts at the first statue from the track's own file; those before it came from elsewhere
    // and need not stand on grass.
    for (int i = first_track_statue; i < statues.count; i++) {
        const Statue &s = statue(i);
        EXPECT_EQ(tile_at(s.x, s.z), GRASS) << i;
        EXPECT_NE(s.model, nullptr) << i;
        ASSERT_NE(s.shape, nullptr) << i;
        EXPECT_EQ(s.texture, 0u) << "no GL context";
        EXPECT_FLOAT_EQ(s.y, terrain_height(&terrain_record, s.x, s.z)) << i;
        // Element 4 is the y part of the up column, 1 for a statue that is exactly upright.
        EXPECT_GT(s.rotation[4], 0.9f) << i << " stands up";
        // Asked at the statue's own position, where it must be listed once even if its shape
        // reaches into several cells.
        std::vector<int32_t> near = query(s.x, s.z);
        EXPECT_EQ(std::count(near.begin(), near.end(), i), 1) << i;
    }
    // So do the flaggers and the billboards.
    ASSERT_GT(billboards.count, first_track_billboard + 50);
    // The first ROOST_PARTICLES billboards are the roost's and have no names. The flaggers come
    // next, then those from the billboards file, so this loop covers both.
    for (int i = ROOST_PARTICLES; i < billboards.count; i++) {
        const Billboard &b = billboard(i);
        EXPECT_EQ(tile_at(b.x, b.z), GRASS) << i;
        EXPECT_NE(b.texture_file, nullptr) << i;
        EXPECT_FLOAT_EQ(b.y, terrain_height(&terrain_record, b.x, b.z) + b.height_above_ground);
    }
    EXPECT_EQ(start_flagger.billboard, ROOST_PARTICLES);
    EXPECT_EQ(lap_flagger.billboard, ROOST_PARTICLES + 1);
    EXPECT_EQ(start_flagger.walk_duration, 3);
    ASSERT_EQ(section_flaggers.count, 5);
    const SectionFlagger &last = ((const SectionFlagger *)section_flaggers.items)[4];
    EXPECT_EQ(last.gates[0], 9);
    EXPECT_EQ(last.gates[1], 10);
    EXPECT_EQ(last.gates[2], -1);

    // The game's sun is the one the shading was made with, to the bit.
    TerrainLight light;
    sample_track_light(&light);
    // Compared as bytes: the stored shading was computed from these numbers, so even a rounding
    // difference between the text file and the tool counts.
    EXPECT_EQ(memcmp(lighting.sun_vector, light.sun_vector, sizeof light.sun_vector), 0);
    EXPECT_EQ(memcmp(lighting.ambient, light.ambient, sizeof light.ambient), 0);
    ASSERT_EQ(lens_flares.count, 1);
    const LensFlare &sun = *(const LensFlare *)lens_flares.items;
    EXPECT_EQ(sun.directional, 1);
    EXPECT_EQ(sun.element_count, 6);
    // For a directional flare the position holds a direction, here the one toward the sun.
    EXPECT_EQ(memcmp(sun.position, sample_sun_toward, sizeof sun.position), 0);
    EXPECT_GT(fog_density, 0);

    // Saved into the home folder: the same text as the data folder's, though no texture loaded.
    ASSERT_EQ(statue_save(), 1);
    ASSERT_EQ(billboard_save(), 1);
    for (const char *name : {"statues", "billboards"})
        EXPECT_EQ(read_text_file(g.home + "/rabbithill/" + name),
                  read_text_file(g.data + "/rabbithill/" + name))
            << name;
    track_unload();
}

TEST(Billboards, ColourPrefixesAreReadAndWrittenBack)
{
    TrackArrays arrays;
    // A prefix is six hex digits between two # signs: #A0b1C2# gives 0xa0, 0xb1, 0xc2. Too few
    // digits, or a letter that is not hex, leaves the whole text as the name and the colour white.
    struct Case {
        const char *name;
        uint8_t r, g, b;
        const char *texture; // as kept
        // White is written without a prefix, and hex digits come out in lower case.
        const char *written; // the line's name, "" for no line
    } cases[] = {
        {"#ff0000#@tree.png", 255, 0, 0, "@tree.png", "#ff0000#@tree.png"},
        {"#A0b1C2#@tree.png", 0xa0, 0xb1, 0xc2, "@tree.png", "#a0b1c2#@tree.png"},
        {"#ffffff#@tree.png", 255, 255, 255, "@tree.png", "@tree.png"},
        {"@tree.png", 255, 255, 255, "@tree.png", "@tree.png"},
        {"#ff00#@tree.png", 255, 255, 255, "#ff00#@tree.png", "#ff00#@tree.png"},
        {"#ff00zz#@a.png", 255, 255, 255, "#ff00zz#@a.png", "#ff00zz#@a.png"},
        {"#00ff00#", 0, 255, 0, "", ""},
    };
    std::string expected;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int i = billboard_add(10, 2, 20, 8, 0.5f, c.name);
        ASSERT_EQ(i, billboards.count - 1);
        const Billboard &b = billboard(i);
        EXPECT_EQ(b.r, c.r);
        EXPECT_EQ(b.g, c.g);
        EXPECT_EQ(b.b, c.b);
        EXPECT_EQ(b.a, 255);
        EXPECT_STREQ(b.texture_file, c.texture);
        EXPECT_EQ(b.y, 2) << "no ground loaded";
        // The last case has a colour but no name left after it, so it gets no line and six lines
        // are expected from seven cases.
        if (c.written[0])
            expected += std::string("[10.000000 2.000000 20.000000] 8.000000 0.500000 ") +
                        c.written + "\n";
    }
    billboard_add(0, 0, 0, 1, 1, nullptr); // a roost particle's: no name, no line
    // The sort list has two entries for each billboard, nameless ones included: 8 billboards make
    // 16.
    EXPECT_EQ(billboard_sort_list.count, 2 * billboards.count);

    ScratchDir dir;
    ASSERT_EQ(billboard_write(dir.file("billboards").c_str()), 1);
    EXPECT_EQ(read_text_file(dir.file("billboards")), expected);

    // Read back: the same billboards; a line that does not scan ends the list.
    write_text_file(dir.file("more"), expected + "[1 2 3] 4 @no-aspect.png\n[1 2 3] 4 5 @later.png\n");
    int before = billboards.count;
    Stream *in = file_open(dir.file("more").c_str(), "r");
    ASSERT_NE(in, nullptr);
    // The seventh line has only one number after its position, so the scan fails there and the
    // good line for @later.png is not reached.
    EXPECT_EQ(billboards_read(in), 6);
    file_close(in);
    // The six lines came from the first six cases in order, so they pair up with billboards 0 to
    // 5.
    for (int i = 0; i < 6; i++)
        EXPECT_STREQ(billboard(before + i).texture_file, billboard(i).texture_file);
}

TEST(Statues, StandOnTheGroundTurnedToItsSlope)
{
    ScratchDir dir;
    ASSERT_NE(load_fixture(dir.path, "fixture"), "");
    TrackArrays arrays;
    const float x = 100, z = 150;
    float h0 = terrain_height(&terrain_record, x, z);
    // The ground's normal, from the height differences one foot along x and along z. Ground that
    // rises 0.1 ft per foot of x gives (-0.1, 1, 0) before scaling.
    float slope[3] = {-(terrain_height(&terrain_record, x + 1, z) - h0), 1,
                      -(terrain_height(&terrain_record, x, z + 1) - h0)};
    float length = sqrtf(slope[0] * slope[0] + 1 + slope[2] * slope[2]);
    // On level ground a statue on the slope and an upright one would look alike, and the cases
    // below would prove nothing.
    ASSERT_GT(fabsf(slope[0]) + fabsf(slope[2]), 0.02f) << "the fixture's ground slopes";

    struct Case {
        // The number also selects the kind: -7 stands upright whatever the slope, and 4 turns to
        // the viewer beyond 2^4 = 16 ft. 0.5 and -2.5 are plain angles.
        float yaw;
        enum { SLOPE, UPRIGHT, FACES_VIEWER } kind;
    } cases[] = {{0.5f, Case::SLOPE}, {-2.5f, Case::SLOPE}, {-7, Case::UPRIGHT},
                 {4, Case::FACES_VIEWER}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.yaw);
        const Statue &s = statue(statue_add(x, 1.5f, z, c.yaw, nullptr, nullptr, nullptr));
        EXPECT_FLOAT_EQ(s.y, h0 + 1.5f);
        const float *m = s.rotation;
        if (c.kind == Case::FACES_VIEWER) {
            // Statues that face the viewer start unturned; they are turned when drawn.
            const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            EXPECT_EQ(memcmp(m, identity, sizeof identity), 0);
            EXPECT_EQ(s.face_distance, 16);
            continue;
        }
        EXPECT_EQ(s.face_distance, 0);
        // The matrix is stored row by row, so each axis is read down a column.
        float side[3] = {m[0], m[3], m[6]}, up[3] = {m[1], m[4], m[7]}, fwd[3] = {m[2], m[5], m[8]};
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(up[k], c.kind == Case::UPRIGHT ? (k == 1) : slope[k] / length, 1e-5) << k;
        // Forward lies across the yaw's side line; the three columns are a right-handed frame.
        EXPECT_NEAR(fwd[0] * cosf(c.yaw) - fwd[2] * sinf(c.yaw), 0, 1e-5);
        // The line before holds for both directions along the yaw; this one picks the right one.
        // Yaw 0 means forward along +z.
        EXPECT_GT(fwd[0] * sinf(c.yaw) + fwd[2] * cosf(c.yaw), 0.9f);
        // Side x up must give forward. With the opposite sign the frame would be mirrored, and the
        // model with it.
        float cross[3] = {side[1] * up[2] - side[2] * up[1], side[2] * up[0] - side[0] * up[2],
                          side[0] * up[1] - side[1] * up[0]};
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(cross[k], fwd[k], 1e-5);
        EXPECT_NEAR(side[0] * up[0] + side[1] * up[1] + side[2] * up[2], 0, 1e-5);
    }

    // Moved by the editor, a statue takes the ground's height and slope where it now stands.
    Statue *s = &((Statue *)statues.items)[0];
    float before[9];
    memcpy(before, s->rotation, sizeof before);
    // Only x and z are set; y and the rotation follow from statue_place_on_terrain(), which uses
    // the 1.5 ft above ground kept from the add.
    s->x = 300;
    s->z = 60;
    statue_place_on_terrain(s);
    EXPECT_FLOAT_EQ(s->y, terrain_height(&terrain_record, 300, 60) + 1.5f);
    EXPECT_NEAR(s->rotation[4], before[4], 1e-5) << "the fixture's ground is one plane";

    // So far out that x + 1 is x again: upright rather than turned by a zero normal.
    const Statue &far = statue(statue_add(6.4e9f, 0, 100, 0.5f, nullptr, nullptr, nullptr));
    // Floats near 6.4e9 are 512 apart, so adding 1 changes nothing. The second column must then be
    // straight up, (0, 1, 0).
    EXPECT_EQ(far.rotation[1], 0);
    EXPECT_EQ(far.rotation[4], 1);
    EXPECT_EQ(far.rotation[7], 0);
    terrain_free(&terrain_record);
}

TEST(Statues, GridQueryMergesTheCellsAroundIntoOneAscendingList)
{
    ScratchDir dir;
    ASSERT_NE(load_fixture(dir.path, "fixture"), "");
    // The cell edges used below follow from this size: 208 and 256 are both edges, being 64 + 48 *
    // 3 and 64 + 48 * 4.
    ASSERT_EQ(terrain_record.extent, 512); // cells change at 64 + 48 k ft
    write_text_file(dir.file("big.shp"), "1\n0 1 0 3 0.8 25000 2500\n"); // reaches 4 ft
    TrackArrays arrays;
    std::string shape = dir.file("big.shp");
    statue_add(150, 0, 150, 0, nullptr, nullptr, shape.c_str());    // 0: one cell
    statue_add(256, 0, 200, 0, nullptr, nullptr, shape.c_str());    // 1: across x cells 3 and 4
    statue_add(256, 0, 200, 0, nullptr, nullptr, nullptr);          // 2: no shape, never listed
    statue_add(257, 0, 205, 0, nullptr, nullptr, shape.c_str());    // 3: also in both
    statue_add(450, 0, 450, 0, nullptr, nullptr, shape.c_str());    // 4: far away
    statue_add(258, 0, 216, 0.3f, nullptr, nullptr, shape.c_str()); // 5: a row further in z
    statue_grid_rebuild();
    // Row 2 covers z from 160 to 208, and columns 3 and 4 meet at x = 256. Statues 1 and 3 reach
    // into both; statue 2 stands there too but has no shape to collide with.
    EXPECT_EQ(statue_grid[2 * STATUE_GRID_SIDE + 3].count, 2);
    EXPECT_EQ(statue_grid[2 * STATUE_GRID_SIDE + 4].count, 2);

    EXPECT_EQ(query(150, 150), (std::vector<int32_t>{0}));
    EXPECT_EQ(query(256, 201), (std::vector<int32_t>{1, 3})) << "two cells, each statue once";
    // z = 208 is itself a cell edge, so the next row is searched as well and brings in statue 5.
    EXPECT_EQ(query(256, 208), (std::vector<int32_t>{1, 3, 5})) << "four cells";
    EXPECT_EQ(query(256, 201), (std::vector<int32_t>{1, 3})) << "the scratch lists start afresh";
    EXPECT_EQ(query(NAN, 1e30f), std::vector<int32_t>{}) << "border cells, nothing in them";
    // Positions off the grid count as the border cells, so this one finds statue 4, which stands
    // at 450, 450.
    EXPECT_EQ(query(1e30f, 1e30f), (std::vector<int32_t>{4})) << "the far corner cell";
    // The queries leave their buffers in these globals. Freed alone, they would still point at the
    // old memory and the next query would write there, so each list is emptied as well.
    for (GrowArray &list : statue_scratch) {
        free(list.items);
        list = GrowArray{};
    }
    terrain_free(&terrain_record);
}

TEST(Statues, SavedWithTheirNamesAsGivenAndMissingShapesWarned)
{
    TrackArrays arrays;
    int mark = message_mark();
    statue_add(1, 2, 3, 0.5f, "@missing.km", "@missing.png", "@missing.shp");
    statue_add(4, 0, 5, -7, nullptr, nullptr, nullptr);
    // Exactly one message is expected: the missing model and texture, named in the same call, do
    // not add their own.
    EXPECT_EQ(messages_since(mark), std::vector<std::string>{"Warning: missing shape file @missing.shp"});
    EXPECT_EQ(statue(0).model, nullptr);
    EXPECT_EQ(statue(0).shape, nullptr);

    ScratchDir dir;
    ASSERT_EQ(statue_write(dir.file("statues").c_str()), 1);
    // The names are written as given even though nothing could be loaded from them, so saving a
    // track with missing files does not lose them. A null name is written as "null".
    const std::string written = "[1.000000 2.000000 3.000000] 0.500000 @missing.km @missing.png "
                                "@missing.shp\n[4.000000 0.000000 5.000000] -7.000000 null null null\n";
    EXPECT_EQ(read_text_file(dir.file("statues")), written);

    // Read back: "null" is none; a line that does not scan ends the list.
    write_text_file(dir.file("more"), written + "[1 2 3] up @a.km @a.png null\n[1 2 3] 0 a b c\n");
    Stream *in = file_open(dir.file("more").c_str(), "r");
    ASSERT_NE(in, nullptr);
    // The third line has a word where the yaw should be. It ends the read, and the line after it
    // is left alone.
    EXPECT_EQ(statues_read(in), 2);
    file_close(in);
    EXPECT_STREQ(statue(2).shape_file, "@missing.shp");
    EXPECT_EQ(statue(3).model_file, nullptr);
    // Writing starts at this index, so only the two statues read back are saved, and the text must
    // match the first file.
    first_track_statue = 2;
    ASSERT_EQ(statue_write(dir.file("again").c_str()), 1);
    EXPECT_EQ(read_text_file(dir.file("again")), written);
}

TEST(StartingGates, AMovedOrTurnedGateStatueIsSavedWithTheGates)
{
    GameFolders g;
    auto files = fixture_files();
    // Two gates, each with a position and a yaw. The second starts half a foot above the ground, a
    // height that must survive the move.
    files["timing_gates"] = "startinggate:\n[40 0 40] 0\n[44 0.5 40] 0\n"
                            "checkpoints:\n10 [60 0 60] [1 0 0]\nfirstlap:\n0\nnormallap:\n0\n";
    write_files(g.data + "/fixture", files);
    track_dir = "fixture";
    ASSERT_EQ(track_load(), 1);
    ASSERT_EQ(starting_gate_count, 2);
    std::string untouched = "[40.000000 0.000000 40.000000] 0.000000\n";

    // The editor drags gate 1's statue and turns it.
    Statue *s = &((Statue *)statues.items)[starting_gates_statue[1]];
    // Set directly, as the editor does; the gate itself is not touched, so gates_save() has to
    // take the position from the statue.
    s->x = 100;
    s->z = 90;
    s->yaw = 1;
    statue_place_on_terrain(s);
    ASSERT_EQ(gates_save(), 1);
    std::string saved = read_text_file(g.home + "/fixture/timing_gates");
    char moved[80];
    // The gate lies 3 ft in front of its statue, along (sin yaw, cos yaw). With yaw 1 that makes
    // about 102.524 and 91.621 from 100 and 90.
    snprintf(moved, sizeof moved, "[%f 0.500000 %f] 1.000000\n", (double)(100 + 3 * sinf(1.0f)),
             (double)(90 + 3 * cosf(1.0f)));
    // Only the part before the checkpoints is compared. Gate 0 was not moved and must come back
    // with its old numbers.
    EXPECT_EQ(saved.substr(0, saved.find("checkpoints:")), "startinggate:\n" + untouched + moved);

    // Loaded again, the statue stands where it was left.
    track_unload();
    // The data folder still has the old gates, so this load must prefer the copy saved in the home
    // folder.
    ASSERT_EQ(track_load(), 1);
    const Statue &again = statue(starting_gates_statue[1]);
    // Not exact: the 3 ft are taken off again from numbers saved with six decimals.
    EXPECT_NEAR(again.x, 100, 1e-4);
    EXPECT_NEAR(again.z, 90, 1e-4);
    EXPECT_EQ(again.yaw, 1);
    EXPECT_EQ(again.height_above_ground, 0.5f);
    track_unload();
}

} // namespace
