// The track loader: the sample track with its gates, the digest over the riding files, optional
// files skipped, and a failed load that leaves no track and no digest behind.
#include "world/track_loader.h"

#include "race/lines.h"
#include "services/files/file_test.h"
#include "services/util/ripemd160.h"
#include "shell/game_lists.h"
#include "tests/world/track_fixtures.h"
#include "tests/world/world_fixtures.h"
#include "tools/sample_data.h"
#include "world/lighting.h"
#include "world/roost.h"
#include "world/shape.h"
#include "world/terrain.h"
#include "world/timing_gates.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <math.h>
#include <string.h>
#include <string>

namespace {

// Looks up the base tile under a point. The map is square, 2 to the power levels tiles on a side,
// and is stored row by row along z. There is no range check, so the point must lie on the field.
int tile_at(float x, float z)
{
    const Terrain *t = &terrain_record;
    int n = 1 << t->levels;
    return t->tile_map[(int)(z / t->tile_size) * n + (int)(x / t->tile_size)];
}

const int GRASS = 0; // the sample track's first base tile

// Checks the state both an unload and a failed load must leave: null pointers as well as zero
// counts, so that a later load neither frees nor reuses old arrays.
void expect_nothing_loaded()
{
    EXPECT_EQ(timing_gates, nullptr);
    EXPECT_EQ(timing_gate_count + first_lap_gates + normal_lap_gates + starting_gate_count, 0);
    EXPECT_EQ(line_table, nullptr);
    // Cells 0 and 63 stand in for the rest of the statue grid.
    for (const GrowArray *a : {&statues, &billboards, &billboard_sort_list, &section_flaggers,
                               &lens_flares, &statue_grid[0], &statue_grid[63]}) {
        EXPECT_EQ(a->items, nullptr);
        EXPECT_EQ(a->count, 0);
        EXPECT_EQ(a->capacity, 0);
    }
    EXPECT_EQ(terrain_record.heights, nullptr);
}

TEST(TrackLoader, SampleTrackLoadsWithItsGatesOnTheCourseAndUnloads)
{
    GameFolders g;
    // The sample files are written into the test's own data folder, so this test exercises the
    // generated track and the loader together.
    ASSERT_EQ(sample_write_all(g.data.c_str()), 1);
    file_layer_reset(); // the game lists the data it finds at start-up
    ASSERT_EQ(track_list_build(), 1);
    track_dir = "rabbithill";
    ASSERT_EQ(track_load(), 1);
    EXPECT_STREQ(track_long_name, "Rabbit Hill");
    uint8_t zero[TRACK_DIGEST_SIZE] = {};
    // Shows only that a digest was made; its exact value is checked against a known set of files
    // in a later test.
    EXPECT_NE(memcmp(track_digest, zero, sizeof zero), 0);

    // Starting gate statues come first, the roost particles' billboards first, then the
    // flaggers' (start, lap and five section flaggers).
    ASSERT_EQ(starting_gate_count, MAX_STARTING_GATES);
    ASSERT_GT(statues.count, MAX_STARTING_GATES);
    // The track's own statues begin right after those of the gates.
    EXPECT_EQ(first_track_statue, MAX_STARTING_GATES);
    ASSERT_GT(billboards.count, ROOST_PARTICLES);
    // The sort list has room for two entries per billboard.
    EXPECT_EQ(billboard_sort_list.count, 2 * billboards.count);
    // The seven flaggers are one at the start, one for the lap and five for the sections, so the
    // track's own billboards follow them.
    EXPECT_EQ(first_track_billboard, ROOST_PARTICLES + 7);
    EXPECT_EQ(roost_pool[0].billboard, 0);
    EXPECT_EQ(roost_pool[ROOST_PARTICLES - 1].billboard, ROOST_PARTICLES - 1);
    EXPECT_EQ(lens_flares.count, 1);

    // The gates stand in a row on the flat pad, facing the first checkpoint, behind the finish.
    ASSERT_EQ(timing_gate_count, 11);
    const TimingGate &finish = timing_gates[0], &first = timing_gates[1];
    // Starting from opposite infinities lets the first gate set both the lowest and the highest
    // ground.
    float lo = INFINITY, hi = -INFINITY;
    for (int i = 0; i < starting_gate_count; i++) {
        const float *p = starting_gates_pos[i];
        const Statue &s = ((const Statue *)statues.items)[starting_gates_statue[i]];
        ASSERT_NE(s.shape, nullptr) << i;
        EXPECT_FLOAT_EQ(s.y, terrain_height(&terrain_record, s.x, s.z)) << i;
        EXPECT_NE(tile_at(p[0], p[2]), GRASS) << i;
        float h = terrain_height(&terrain_record, p[0], p[2]);
        lo = fminf(lo, h);
        hi = fmaxf(hi, h);
        float yaw = starting_gates_yaw[i];
        // The dot product of the gate's facing (-sin yaw, -cos yaw) with the way to the first
        // checkpoint. At yaw 0, a checkpoint 10 ft lower in z gives 10, and one behind the gate
        // gives a negative number.
        float ahead = -sinf(yaw) * (first.centre[0] - p[0]) - cosf(yaw) * (first.centre[2] - p[2]);
        EXPECT_GT(ahead, 0) << i;
        // A slot inside the finish circle would put a waiting rider within the gate itself.
        EXPECT_GT(hypotf(p[0] - finish.centre[0], p[2] - finish.centre[2]), finish.radius) << i;
        // Each statue is listed in the grid cell it stands in.
        const GrowArray &cell =
            statue_grid[statue_grid_cell(s.z) * STATUE_GRID_SIDE + statue_grid_cell(s.x)];
        // A cell holds statue indices, and several statues may share it, so the whole cell is
        // searched.
        bool listed = false;
        for (int k = 0; k < cell.count; k++)
            listed = listed || ((const int32_t *)cell.items)[k] == starting_gates_statue[i];
        EXPECT_TRUE(listed) << i;
    }
    // The ground under all the slots differs by less than 1 ft, so no rider starts noticeably
    // higher than another.
    EXPECT_LT(hi - lo, 1.0f);

    // Both laps go round the loop and end on the finish; each checkpoint spans the course and
    // points toward the next one.
    ASSERT_EQ(first_lap_gates, 11);
    ASSERT_EQ(normal_lap_gates, 11);
    // The bare 0, with no mark added, means that the finish takes a split at the end of both laps.
    EXPECT_EQ(gate_sequence[first_lap_gates - 1], 0);
    EXPECT_EQ(gate_sequence[first_lap_gates + normal_lap_gates - 1], 0);
    EXPECT_GE(first_lap_splits, 2);
    EXPECT_LT(first_lap_splits, first_lap_gates) << "some gates only time";
    EXPECT_EQ(line_table_segments, first_lap_splits + normal_lap_splits);
    for (int k = 0; k < normal_lap_gates; k++) {
        // The remainder takes off the no-split mark and leaves the index of the gate, which may
        // then be used on timing_gates.
        const TimingGate &c = timing_gates[gate_sequence[first_lap_gates + k] % GATE_NO_SPLIT];
        // The index wraps at the end of the lap, so the last gate is compared with the lap's first
        // one.
        const TimingGate &n =
            timing_gates[gate_sequence[first_lap_gates + (k + 1) % normal_lap_gates] % GATE_NO_SPLIT];
        float dx = c.direction[0], dz = c.direction[2];
        // Directions are kept as the file gives them and need not have length 1, so the sideways
        // step below is divided by the length.
        float length = hypotf(dx, dz);
        EXPECT_NE(tile_at(c.centre[0], c.centre[2]), GRASS) << k;
        EXPECT_NEAR(c.centre[1], terrain_height(&terrain_record, c.centre[0], c.centre[2]), 1e-5);
        // Points 0.9 of the radius to either side of the direction must be on grass. For direction
        // (1, 0) and radius 10 they lie 9 ft away along z, so the gate is wider than the course
        // there.
        for (float side : {-0.9f, 0.9f})
            EXPECT_EQ(tile_at(c.centre[0] - dz / length * side * c.radius,
                              c.centre[2] + dx / length * side * c.radius),
                      GRASS)
                << k << " reaches past the edge at " << side;
        // A positive dot product means the next gate lies ahead, less than 90 degrees off the
        // direction of this one.
        EXPECT_GT(dx * (n.centre[0] - c.centre[0]) + dz * (n.centre[2] - c.centre[2]), 0) << k;
    }

    track_unload();
    expect_nothing_loaded();
    // The folder name is not set again, so unloading must keep track_dir, unlike a failed load,
    // which clears it.
    EXPECT_EQ(track_load(), 1) << "and loads again";
    EXPECT_EQ(timing_gate_count, 11);
    track_unload();
}

std::string gzip_file(const std::string &path, const std::string &text)
{
    gzFile out = gzopen(path.c_str(), "wb");
    gzwrite(out, text.data(), (unsigned)text.size());
    gzclose(out);
    return path;
}

// The expected digest, computed straight from bytes put together in the test and written as 40 hex
// digits. The buffer has one byte more for the end mark.
std::string hex_digest(const std::string &bytes)
{
    Ripemd160Context c;
    ripemd160_init(&c);
    ripemd160_update(&c, bytes.data(), bytes.size());
    ripemd160_final(&c);
    char hex[41];
    for (int i = 0; i < 20; i++)
        snprintf(hex + 2 * i, 3, "%02x", c.digest[i]);
    return hex;
}

// The loader's digest in the same form, so that a mismatch prints as readable text.
std::string track_digest_hex()
{
    char hex[41];
    for (int i = 0; i < 20; i++)
        snprintf(hex + 2 * i, 3, "%02x", track_digest[i]);
    return hex;
}

// Two starting gates and one checkpoint, with each lap made of that single gate: the smallest file
// that gives a timed track.
const char fixture_gates[] = "startinggate:\n[40 0 40] 0\n[44 0 40] 0\n"
                             "checkpoints:\n10 [60 0 60] [1 0 0]\nfirstlap:\n0\nnormallap:\n0\n";
// Shape a is met first and again later; the statue without a shape adds nothing.
const char fixture_statues[] = "[100 0 100] 0 @post.km @post.png @shapes/a.shp\n"
                               "[110 1 100] 0.5 null null null\n"
                               "[120 0 100] 1 @post.km null @shapes/b.shp\n"
                               "[130 0 100] 2 null null @shapes/a.shp\n";
const char shape_a[] = "1\n0 1 0 0.5 0.8 25000 2500\n";
// The text differs from shape a, so swapping the two shapes or leaving one out would change the
// digest.
const char shape_b[] = "2\n0 1 0 0.5 0.8 25000 2500\n0 2 0 0.5 0.8 25000 2500\n";

// Each case builds its folder, joins the expected bytes by hand and compares digests. The order is
// terrain, texture list, tile map, tile info, gates and statues, and then the shape files in the
// order the statues first use them.
TEST(TrackLoader, DigestCoversTheRidingFilesInOrderAndSkipsAbsentOnes)
{
    struct Case {
        const char *what;
        bool gates, statues, statues_gzip;
    } cases[] = {
        {"every file", true, true, false},
        {"statues only as gzip", true, true, true},
        {"no gates or statues", false, false, false},
    };
    // Kept from the first case so that the compressed one can be compared with it.
    std::string first_digest;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GameFolders g;
        std::filesystem::create_directories(g.data + "/shapes");
        write_text_file(g.data + "/shapes/a.shp", shape_a);
        write_text_file(g.data + "/shapes/b.shp", shape_b);
        auto files = fixture_files();
        files["texturelist"] = "@fixture/a.png\n"; // left over beside "tileinfo": digested too
        // The billboards and lighting files are loaded but are not among the bytes joined below,
        // so changing how a track looks this way leaves its digest alone.
        files["billboards"] = "[50 0 50] 10 1 @tree.png\n";
        files["lighting"] = "sun_vector [ 1 2 3 ]\n";
        if (c.gates)
            files["timing_gates"] = fixture_gates;
        // The plain file is left out when the compressed one is wanted, so the loader has only
        // "statues.gz" to find.
        if (c.statues && !c.statues_gzip)
            files["statues"] = fixture_statues;
        std::string folder = g.data + "/fixture";
        write_files(folder, files);
        if (c.statues_gzip)
            gzip_file(folder + "/statues.gz", fixture_statues);

        track_dir = "fixture";
        ASSERT_EQ(track_load(), 1);
        std::string riding = files["terrain.hf"] + files["texturelist"] + files["tilemap"] +
                             files["tileinfo"];
        if (c.gates)
            riding += fixture_gates;
        // The plain text is added even when the file on disk is compressed, because the digest
        // runs over the unpacked bytes.
        if (c.statues)
            riding += fixture_statues;
        if (c.gates)
            riding += startgate_shape_text; // the gate statues come first
        // Shape a is used by the first and the fourth statue but is added once, ahead of b.
        if (c.statues)
            riding += std::string(shape_a) + shape_b;
        EXPECT_EQ(track_digest_hex(), hex_digest(riding));
        if (c.statues_gzip)
            EXPECT_EQ(track_digest_hex(), first_digest);
        else if (first_digest.empty())
            first_digest = track_digest_hex();

        // All four lines make a statue, the one without a shape too, and the two gate statues come
        // before them.
        EXPECT_EQ(statues.count, (c.gates ? 2 : 0) + (c.statues ? 4 : 0));
        EXPECT_EQ(first_track_statue, c.gates ? 2 : 0);
        EXPECT_EQ(billboards.count, ROOST_PARTICLES + 1) << "the billboards file";
        // Without a gates file the load still succeeds and simply has no timing gates.
        EXPECT_EQ(timing_gate_count, c.gates ? 1 : 0);
        track_unload();
        expect_nothing_loaded();
    }
}

// A good load comes first so that its name and digest could leak into the failed one.
TEST(TrackLoader, FailedLoadLeavesNoTrackAndNoDigest)
{
    GameFolders g;
    write_files(g.data + "/fixture", fixture_files());
    auto broken = fixture_files();
    // The terrain file is required: taking it away makes the whole load fail, where absent gates
    // or statues do not.
    broken.erase("terrain.hf");
    write_files(g.data + "/broken", broken);

    track_dir = "fixture";
    ASSERT_EQ(track_load(), 1);
    // Kept to show that the same track gives the same digest after the failure.
    std::string loaded = track_digest_hex();
    track_unload();

    track_dir = "broken";
    EXPECT_EQ(track_load(), 0);
    // Clearing the folder name is how the rest of the game can tell that no track is loaded.
    EXPECT_EQ(track_dir, nullptr);
    EXPECT_EQ(track_long_name, nullptr);
    EXPECT_EQ(track_digest_hex(), std::string(40, '0')) << "no digest of the track before";
    expect_nothing_loaded();

    // The next race start sees no track, so it loads without unloading.
    track_dir = "fixture";
    ASSERT_EQ(track_load(), 1);
    EXPECT_EQ(track_digest_hex(), loaded);
    EXPECT_STREQ(track_long_name, "fixture");
    track_unload();
}

} // namespace
