// The ground mesh without GL: the resumable error pass, and the fans it draws from an eye,
// which must cover the field exactly once and meet along every edge without cracks.
#include "world/terrain.h"
#include "world/terrain_mesh.h"
#include "world/terrain_test.h"

#include "services/util/render_params.h"
#include "tests/support/test_files.h"
#include "tests/world/world_fixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <math.h>
#include <string.h>
#include <utility>
#include <vector>

namespace {

const int P = FIXTURE_SAMPLES;

// Rolling ground with a sharp ridge and a few spikes, so the split pattern is uneven.
float hill(int i, int j)
{
    float h = 8.0f * sinf((float)i / 17.0f) * cosf((float)j / 23.0f);
    if (i > 150 && i < 156)
        h += 6.0f;
    if ((i * 7 + j * 13) % 97 == 0)
        h += 3.0f;
    return h;
}

std::map<std::string, std::string> hill_files(float (*height)(int, int))
{
    auto files = fixture_files();
    std::string raw = std::to_string(FIXTURE_LEVELS) + " 2 -20 20\n:";
    for (int j = 0; j < P; j++)
        for (int i = 0; i < P; i++) {
            float v = (height(i, j) + 20.0f) / 40.0f * 65535.0f + 0.5f;
            unsigned stored = (unsigned)fminf(fmaxf(v, 0.0f), 65535.0f);
            raw += (char)(stored & 0xff);
            raw += (char)(stored >> 8);
        }
    files["terrain.hf"] = raw;
    return files;
}

struct Mesh : ::testing::Test {
    ScratchDir dir;
    Terrain *t = &terrain_record;
    std::vector<TerrainFan> fans;

    void load(float (*height)(int, int) = hill)
    {
        ground_detail = 0.05f;
        ground_texture_detail = 0;
        ASSERT_NE(load_fixture(dir.path, "hill", hill_files(height)), "");
    }
    void TearDown() override
    {
        terrain_test_capture_fans(nullptr, nullptr);
        terrain_free(t);
    }
    static void keep(const TerrainFan *fan, void *context)
    {
        ((Mesh *)context)->fans.push_back(*fan);
    }
    void draw(float x, float y, float z, float dx = 0, float dy = 0, float dz = 0)
    {
        fans.clear();
        float eye[3] = {x, y, z}, view[3] = {dx, dy, dz};
        memcpy(t->eye, eye, sizeof eye);
        memcpy(t->view_dir, view, sizeof view);
        terrain_test_capture_fans(keep, this);
        terrain_draw(t);
        terrain_test_capture_fans(nullptr, nullptr);
    }
};

std::vector<float> errors_of(const Terrain *t)
{
    return std::vector<float>(t->lod_error, t->lod_error + terrain_node_index(t->levels + 1, 0, 0));
}

TEST_F(Mesh, ErrorPassResumesInSlicesAndGivesTheSameErrors)
{
    load();
    ASSERT_EQ(t->lod_pass.generation, 1) << "the load runs a complete pass";
    std::vector<float> complete = errors_of(t);
    EXPECT_EQ(terrain_update_lod_errors(t, 1000), 1) << "current errors: nothing to do";

    // Parents cover their children; leaves are at least their own half diagonal squared.
    for (int level = 0; level < t->levels; level++)
        for (int v = 0; v < 1 << level; v++)
            for (int u = 0; u < 1 << level; u++)
                for (int c = 0; c < 4; c++)
                    ASSERT_GE(complete[terrain_node_index(level, u, v)],
                              complete[terrain_node_index(level + 1, 2 * u + c % 2, 2 * v + c / 2)]);
    EXPECT_GE(complete[terrain_node_index(7, 5, 5)], 8.0f * 0.9999f);

    // An edit: the old errors stay in use while the new pass runs a thousand samples a call.
    t->height_generation = 2;
    memset(t->lod_error_next, 0, complete.size() * sizeof(float));
    int calls = 1;
    while (terrain_update_lod_errors(t, 1000) == 0) {
        ASSERT_EQ(memcmp(t->lod_error, complete.data(), complete.size() * sizeof(float)), 0);
        ASSERT_LT(calls++, 100000);
    }
    EXPECT_GT(calls, 500) << "a thousand samples a call, over eight levels of 257 x 257 samples";
    EXPECT_EQ(t->lod_pass.generation, 2);
    EXPECT_EQ(errors_of(t), complete);

    // Heights edited during a pass: it finishes for the old generation, the next call starts anew.
    t->height_generation = 3;
    EXPECT_EQ(terrain_update_lod_errors(t, 1000), 0);
    t->height_generation = 4;
    while (terrain_update_lod_errors(t, 5000) == 0) {
    }
    EXPECT_EQ(t->lod_pass.generation, 3);
    EXPECT_EQ(terrain_update_lod_errors(t, 1), 0) << "a tiny budget still moves a new pass on";
    EXPECT_EQ(terrain_update_lod_errors(t, 2147483647), 1);
    EXPECT_EQ(t->lod_pass.generation, 4);
}

float flat(int, int)
{
    return 0;
}

float spike(int i, int j)
{
    return i == 41 && j == 41 ? 1.0f : 0.0f;
}

TEST_F(Mesh, ErrorsGrowWithTheDeviationOverTheDetail)
{
    load(flat);
    std::vector<float> plain = errors_of(t);
    // A flat leaf: its half diagonal, 2.83 ft, squared.
    EXPECT_NEAR(plain[terrain_node_index(7, 20, 20)], 8.0f, 1e-3);
    terrain_free(t);
    load(spike);
    // The spike is the centre of leaf (20, 20): it lies 1 ft off both triangles; 1 / 0.05 + 2.83.
    float e = 20.0f + 512.0f * 0.70710677f / 128.0f;
    EXPECT_NEAR(sqrtf(errors_of(t)[terrain_node_index(7, 20, 20)]), e, 0.02f);
    EXPECT_NEAR(errors_of(t)[terrain_node_index(7, 22, 20)], 8.0f, 1e-3);
}

struct Edge {
    int a, b; // sample indices j * P + i, a < b
    bool operator<(const Edge &o) const { return a != o.a ? a < o.a : b < o.b; }
};

// Every triangle's edge; an edge inside the field must be shared by exactly two triangles, one
// on the field's border belongs to one. A crack or T-junction leaves an edge alone.
void expect_watertight(const std::vector<TerrainFan> &fans, const char *where)
{
    std::map<Edge, int> edges;
    double area = 0;
    for (const TerrainFan &fan : fans) {
        ASSERT_GE(fan.count, 4) << where;
        ASSERT_LE(fan.count, TERRAIN_FAN_VERTICES) << where;
        for (int k = 1; k + 1 < fan.count; k++) {
            const int32_t *p[3] = {fan.samples[0], fan.samples[k], fan.samples[k + 1]};
            area += 0.5 * fabs((double)(p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) -
                               (double)(p[2][0] - p[0][0]) * (p[1][1] - p[0][1]));
            for (int e = 0; e < 3; e++) {
                int a = p[e][1] * P + p[e][0], b = p[(e + 1) % 3][1] * P + p[(e + 1) % 3][0];
                edges[{a < b ? a : b, a < b ? b : a}]++;
            }
        }
    }
    EXPECT_DOUBLE_EQ(area, (double)(P - 1) * (P - 1)) << where << ": the field once, no hole";
    int alone = 0;
    for (const auto &[edge, count] : edges) {
        int ai = edge.a % P, aj = edge.a / P, bi = edge.b % P, bj = edge.b / P;
        bool border = (ai == bi && (ai == 0 || ai == P - 1)) || (aj == bj && (aj == 0 || aj == P - 1));
        if (count != (border ? 1 : 2) && alone++ < 5)
            ADD_FAILURE() << where << ": edge (" << ai << "," << aj << ")-(" << bi << "," << bj
                          << ") in " << count << " triangles";
    }
}

TEST_F(Mesh, FansCoverTheFieldOnceWithoutCracksFromAnyEye)
{
    load();
    const float e = t->extent;
    struct Eye {
        const char *where;
        float x, y, z;
    } eyes[] = {
        {"centre", e / 2, 5, e / 2},
        {"near a corner", 3, 5, 7},
        {"far corner", e - 1, 5, e - 1},
        {"on an edge", e / 2, 5, 0.5f},
        {"on the ridge", 306, 10, 200},
        {"off a slot border", 131, 5, 387},
        {"outside", -300, 50, e + 200},
    };
    for (const Eye &eye : eyes) {
        draw(eye.x, eye.y, eye.z);
        expect_watertight(fans, eye.where);
        int rim = 0;
        for (const TerrainFan &fan : fans)
            rim += fan.count - 1;
        EXPECT_EQ(t->ground_polygons, rim) << eye.where;
    }
    // Nearer the field's middle the mesh is finer than from outside.
    draw(e / 2, 5, e / 2);
    size_t inside = fans.size();
    draw(-300, 50, e + 200);
    EXPECT_GT(inside, 3 * fans.size());
}

TEST_F(Mesh, SplitsIgnoreTheEyesHeightAndCullWhatLiesBehind)
{
    load();
    auto samples_of = [&]() {
        std::vector<std::vector<int32_t>> all;
        for (const TerrainFan &fan : fans)
            all.emplace_back(&fan.samples[0][0], &fan.samples[0][0] + 2 * fan.count);
        return all;
    };
    draw(200, 0, 300);
    auto low = samples_of();
    draw(200, 10000, 300);
    EXPECT_EQ(samples_of(), low);

    // Looking along +x from x = 300: nodes wholly behind are left out, however split they are
    // around the eye; a node reaching past the eye is drawn whole.
    draw(300, 5, 256);
    size_t all = fans.size();
    draw(300, 5, 256, 1, 0, 0);
    ASSERT_FALSE(fans.empty());
    EXPECT_LT(fans.size(), all);
    bool whole_node_across = false;
    for (const TerrainFan &fan : fans) {
        int32_t size = (P - 1) >> fan.level;
        ASSERT_GE((float)((fan.u + 1) * size) * t->spacing, 300.0f);
        for (int k = 0; k < fan.count; k++)
            whole_node_across |= (float)fan.samples[k][0] * t->spacing < 300.0f;
    }
    EXPECT_TRUE(whole_node_across);
}

TEST_F(Mesh, BorderLeavesTakeTheirOuterMidpointsAndTextureCoordinatesNeverFold)
{
    load();
    draw(1, 5, 1);
    const TerrainFan *corner = nullptr;
    for (const TerrainFan &fan : fans)
        if (fan.level == t->levels && fan.u == 0 && fan.v == 0)
            corner = &fan;
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->count, 10) << "all eight rim samples, the outer midpoints too";

    int far_edges = 0;
    for (const TerrainFan &fan : fans) {
        int32_t slot = 2 << fan.ring;
        for (int k = 0; k < fan.count; k++) {
            float du = fan.uv[k][0] - fan.uv[0][0], dv = fan.uv[k][1] - fan.uv[0][1];
            ASSERT_FLOAT_EQ(du, (float)(fan.samples[k][0] - fan.samples[0][0]) / (float)slot);
            ASSERT_FLOAT_EQ(dv, (float)(fan.samples[k][1] - fan.samples[0][1]) / (float)slot);
            ASSERT_GE(fan.uv[k][0], 0.0f);
            ASSERT_LE(fan.uv[k][0], 1.0f);
            far_edges += fan.uv[k][0] == 1.0f;
        }
    }
    EXPECT_GT(far_edges, 0) << "vertices on a slot's far edge reach 1";
}

} // namespace
