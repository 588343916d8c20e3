// Models without a GL context: reading ".km" parts, refusing damaged files, writing them back,
// the cache with its generations, detail levels and their distances, the POV mesh, and the
// sample models.
#include "services/gfx/model.h"

#include "services/files/file_layer.h"
#include "services/files/file_test.h"
#include "services/util/message.h"
#include "services/util/render_params.h"
#include "tests/services/file_fixtures.h"
#include "tests/services/gl_context.h"
#include "tools/sample_models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

// Three vertices, each with position, normal and texture coordinates. The triangle indices are
// left to each test, so that they can be wrong on purpose.
const char TRIANGLE[] = "0 0 0  0 0 1  0 0\n"
                        "1 0 0  0 0 1  1 0\n"
                        "0 1 0  0 0 1  0 1\n";

// A model is its own first part, so the walk starts at the model itself; null gives 0.
int part_count(const Model *model)
{
    int n = 0;
    for (const ModelPart *part = model; part; part = part->next_part)
        n++;
    return n;
}

// Reads past the cache, so the caller owns the result and must hand it to model_free. The stream
// is closed before the model is used.
Model *read_text(const std::string &text, const char *name = "test.km")
{
    Stream *stream = stream_over(text);
    Model *model = model_read_stream(stream, name);
    file_close(stream);
    return model;
}

// A game-data folder of its own for the "@" names, with the home folder beside it.
struct GameFolder : NoGlContext {
    std::string data;
    void SetUp() override
    {
        NoGlContext::SetUp();
        data = dir.file("data");
        // The variables are set before the reset, so the file layer looks up its folders afresh
        // with the new values.
        setenv("RK_HOME", data.c_str(), 1);
        setenv("XDG_DATA_HOME", dir.file("home").c_str(), 1);
        file_layer_reset();
    }
    // The detail settings are globals, and the test of the levels leaves its last case in them;
    // later tests need them back at 0.
    void TearDown() override
    {
        lod_scale = 0;
        lod_bias = 0;
        debug_level = 0;
        file_layer_reset();
    }
    void put(const std::string &name, const std::string &bytes) { put_file(data + "/" + name, bytes); }
};

TEST_F(NoGlContext, ReadsPartsWithFlippedVNormalisedWeightsAndTangents)
{
    // A part's header is shininess, the fourth colour value, red, green, blue, then the counts of
    // vertices and triangles. With two bones, each vertex line ends in two weights. A negative
    // shininess marks the second part as an environment part.
    Model *model = read_text("KM2\n2 skin\n"
                             "0.5 0.3 1 0.5 0.25 3 1\n"
                             "0 0 0  0 0 1  0 0.25  3 1\n"
                             "1 0 0  0 0 1  1 0.25  0 0\n"
                             "0 1 0  0 0 1  0 1.25  2 2\n"
                             "0 1 2\n"
                             "-1 0.8 0.2 0.4 0.6 3 1\n"
                             "0 0 0  0 0 1  0.5 0.5  1 0\n"
                             "2 0 0  0 0 1  0.5 0.5  1 0\n"
                             "0 1 0  0 0 1  0.5 0.5  1 0\n"
                             "0 1 2\n");
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(part_count(model), 2);
    EXPECT_STREQ(model_name(model), "test.km");
    EXPECT_EQ(model_has_env_parts(model), 1) << "the first part speaks for any part";
    EXPECT_EQ(model->bones, 2);
    EXPECT_EQ(model->display_list, 0u) << "no context, no display list";
    // The header's 0.3 is dropped for a lit part: colour[3] is 1 all the same. The environment
    // part further down keeps its 0.8.
    const float lit_colour[4] = {1, 0.5f, 0.25f, 1};
    for (int k = 0; k < 4; k++)
        EXPECT_FLOAT_EQ(model->colour[k], lit_colour[k]) << "a lit part's fourth value is 1";
    // v is stored as 1 - v: 0.25 becomes 0.75, and 1.25 becomes -0.25, which is not wrapped back
    // into 0 to 1.
    EXPECT_FLOAT_EQ(model->uvs[1], 0.75f);
    EXPECT_FLOAT_EQ(model->uvs[5], -0.25f);
    // Weights are scaled to a sum of 1, so 3 and 1 become 0.75 and 0.25. A vertex with no weight
    // at all is shared evenly, as there is no sum to divide by.
    const float weights[6] = {0.75f, 0.25f, 0.5f, 0.5f, 0.5f, 0.5f};
    for (int i = 0; i < 6; i++)
        EXPECT_FLOAT_EQ(model->weights[i], weights[i]) << i;
    // The arrays hold the vertices twice: with 3 vertices, floats 0 to 8 are the working values
    // and 9 to 17 the rest pose.
    for (int i = 0; i < 9; i++) {
        EXPECT_EQ(model->positions[9 + i], model->positions[i]) << "rest copy " << i;
        EXPECT_EQ(model->normals[9 + i], model->normals[i]) << "rest copy " << i;
        EXPECT_EQ(model->tangents[9 + i], model->tangents[i]) << "rest copy " << i;
    }
    // With v flipped the texture basis turns over, so the tangent runs against +u's edge.
    for (int v = 0; v < 3; v++) {
        // From vertex 0 the texture steps are (1, 0) and (0, -1). Their determinant is -1, and its
        // sign carries over to the tangent along x.
        EXPECT_FLOAT_EQ(model->tangents[v * 3], -1) << v;
        EXPECT_FLOAT_EQ(model->tangents[v * 3 + 1], 0) << v;
    }

    const ModelPart *env = model->next_part;
    EXPECT_EQ(env->environment, 1);
    EXPECT_FLOAT_EQ(env->shininess, -1);
    EXPECT_FLOAT_EQ(env->colour[3], 0.8f) << "an environment part keeps its brightness";
    // No texture gradient: along the longer edge (to vertex 1), from each corner alike.
    for (int v = 0; v < 3; v++)
        EXPECT_FLOAT_EQ(env->tangents[v * 3], 1) << v;
    model_free(model);
}

TEST_F(NoGlContext, TheOlderFormIsOneWhiteLitPart)
{
    // No magic line: the text starts with the counts, then vertices and triangles. The last line
    // would be a valid part header in the newer form and has to be ignored here. Shininess 32 and
    // white are defaults, not values from the file.
    Model *model = read_text(std::string("3 1\n") + TRIANGLE + "0 1 2\n" + "1 1 1 1 1 3 1\n");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(part_count(model), 1) << "the older form has one part only";
    EXPECT_FLOAT_EQ(model->shininess, 32);
    for (float c : model->colour)
        EXPECT_FLOAT_EQ(c, 1);
    EXPECT_EQ(model->bones, 0);
    // Without bones there is no weight array, so code must look at bones before it reads weights.
    EXPECT_EQ(model->weights, nullptr);
    EXPECT_EQ(model->environment, 0);
    model_free(model);
}

TEST_F(NoGlContext, DamagedFilesAreRefusedAndAValueThatDoesNotScanEndsTheModel)
{
    // One sound part, header included. The cases put it in front of damage to see whether it
    // survives.
    const std::string good = std::string("0 1 1 1 1 3 1\n") + TRIANGLE + "0 1 2\n";
    const char *refused = "Model test.km refused";
    const char *cut = "Model test.km ends inside a part; the parts before it are kept";
    // Three outcomes are told apart. An impossible count or index refuses the whole model, sound
    // parts included. A file that ends inside a part keeps the parts before it and logs that. A
    // value that does not scan ends the model there without either line.
    struct Case {
        const char *what;
        std::string text;
        int parts;       // 0: no model
        const char *log; // the line logged, if any
    } cases[] = {
        {"index past the vertices", "KM1\n1 1 1 1 1 3 1\n" + std::string(TRIANGLE) + "0 1 3\n", 0, refused},
        {"negative index", "KM1\n1 1 1 1 1 3 1\n" + std::string(TRIANGLE) + "0 -1 2\n", 0, refused},
        {"triangles without vertices", "KM1\n1 1 1 1 1 0 1\n0 0 0\n", 0, refused},
        {"negative count", "KM1\n1 1 1 1 1 -3 1\n", 0, refused},
        {"absurd count", "KM1\n1 1 1 1 1 2000000000 0\n", 0, refused},
        {"damage in a later part", "KM1\n" + good + "1 1 1 1 1 3 1\n" + TRIANGLE + "0 1 9\n", 0, refused},
        {"negative bones", "KM2\n-1 w\n" + good, 0, refused},
        {"bones header missing", "KM2\n", 0, refused},
        {"more vertices than the file holds", "KM1\n1 1 1 1 1 1000000 0\n0 0 0 0 0 1 0 0\n", 0, cut},
        {"one triangle missing", "KM1\n1 1 1 1 1 3 2\n" + std::string(TRIANGLE) + "0 1 2\n", 0, cut},
        {"weights cut short", "KM2\n2 w\n" + good.substr(0, good.size() - 6), 0, cut},
        {"cut inside a vertex", "KM1\n" + good + "1 1 1 1 1 3 1\n0 0 0 0", 1, cut},
        {"cut inside the triangles", "KM1\n" + good + good + "1 1 1 1 1 3 1\n" + TRIANGLE + "0 1", 2, cut},
        {"a word inside a part", "KM1\n" + good + "1 1 1 1 1 3 1\n0 0 x\n", 1, nullptr},
        {"a short header at the end", "KM1\n" + good + "1 1 1", 1, nullptr},
        {"two good parts", "KM1\n" + good + good, 2, nullptr},
        {"an empty part", "KM1\n1 1 1 1 1 0 0\n", 1, nullptr},
        {"header only", "KM1\n", 0, nullptr},
        {"empty file", "", 0, nullptr},
        {"not a model", "hello world\n", 0, nullptr},
    };
    for (const Case &c : cases) {
        // The log keeps growing over the cases, so its length before the read marks where this
        // case's lines begin.
        std::string log_before = log_text();
        Model *model = read_text(c.text);
        EXPECT_EQ(model ? part_count(model) : 0, c.parts) << c.what;
        std::string logged = log_text().size() > log_before.size() ? log_text().substr(log_before.size()) : "";
        // c.log == line compares pointers, which works because the table stores these same two
        // pointers; a literal spelled out in the table need not match. A null log equals neither,
        // so both lines must be absent.
        for (const char *line : {refused, cut})
            EXPECT_EQ(logged.find(line) != std::string::npos, c.log == line) << c.what << ": " << line;
        // The model is null in the refused cases, and model_free is called all the same.
        model_free(model);
    }
}

TEST_F(NoGlContext, TheWriterWritesWhatTheReaderReadsBack)
{
    // Values such as 0.1, 1e-7 and 1/3 have no short decimal form. The exact comparisons below
    // hold only if the writer prints enough digits to restore each float.
    const float positions[9] = {0.1f, -3.25f, 1e-7f, 123456.7f, 0, 2, -0.3f, 0.7f, 1.0f / 3};
    const float normals[9] = {0, 1, 0, 0.6f, 0.8f, 0, 0, 0, -1};
    const float uvs[6] = {0.1f, 0.2f, 0.9f, 0.25f, 0.5f, 1.0f / 7};
    // Each pair already sums to 1, so the reader's scaling leaves it as it is.
    const float weights[6] = {0.25f, 0.75f, 1, 0, 0.5f, 0.5f};
    const int32_t triangles[3] = {0, 2, 1};
    // The lit part has 1 as its fourth colour value because the reader would put 1 there anyway;
    // the environment part can carry 0.6 through.
    KmPart parts[2] = {
        {8, {0.2f, 0.3f, 0.4f, 1}, 3, 1, positions, normals, uvs, weights, triangles},
        {-1, {0.9f, 0.8f, 0.7f, 0.6f}, 3, 1, positions, normals, uvs, weights, triangles},
    };
    std::string path = dir.file("written.km");
    ASSERT_EQ(model_write_km(path.c_str(), parts, 2, 2), 1);
    // Fetched through the cache, which keeps the model, so the test does not free it.
    Model *model = model_get(path.c_str());
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(part_count(model), 2);
    const ModelPart *part = model;
    for (const KmPart &written : parts) {
        EXPECT_EQ(part->shininess, written.shininess);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(part->colour[k], written.colour[k]);
        for (int i = 0; i < 9; i++) {
            EXPECT_EQ(part->positions[i], positions[i]) << i;
            EXPECT_EQ(part->normals[i], normals[i]) << i;
        }
        for (int i = 0; i < 6; i++) {
            // Odd entries are v and come back flipped. The writer stores v as given: 0.2 returns
            // as 0.8.
            EXPECT_EQ(part->uvs[i], i % 2 ? 1.0f - uvs[i] : uvs[i]) << i;
            EXPECT_FLOAT_EQ(part->weights[i], weights[i]) << i;
        }
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(part->triangles[i], triangles[i]);
        part = part->next_part;
    }

    // Index 3 is one past the last of three vertices. The fault is in the second part, so the
    // writer must check all parts before it creates the file.
    const int32_t bad[3] = {0, 1, 3};
    parts[1].triangles = bad;
    std::string refused = dir.file("refused.km");
    EXPECT_EQ(model_write_km(refused.c_str(), parts, 2, 2), 0);
    EXPECT_EQ(file_open(refused.c_str(), "r"), nullptr) << "nothing is written that would not read";
}

TEST_F(NoGlContext, TheCacheStampsGenerationsAndThePurgeKeepsWhatTheRaceTouched)
{
    std::string a = dir.file("a.km"), b = dir.file("b.km");
    write_text_file(a, std::string("3 1\n") + TRIANGLE + "0 1 2\n");
    write_text_file(b, std::string("3 1\n") + TRIANGLE + "0 2 1\n");
    // Set before the purges, whose "deleting model" lines are looked for in the log.
    debug_level = 1;

    // Generation 0 is special: a model stamped with it outlives a purge under any later
    // generation. A model with another stamp is deleted unless the stamp equals the current
    // generation.
    model_generation = 0;
    Model *first = model_get(a.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(model_get(a.c_str()), first);
    model_generation = 1;
    Model *second = model_get(b.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->generation, 0);
    EXPECT_EQ(second->generation, 1);
    EXPECT_EQ(model_cache.count, 2);

    model_generation = 2;
    // The purge frees the model of b, so `second` must not be used after this.
    model_purge();
    EXPECT_EQ(model_cache.count, 1) << "generation 1 is gone, 0 stays";
    EXPECT_NE(log_text().find("deleting model " + b), std::string::npos);
    EXPECT_EQ(log_text().find("deleting model " + a), std::string::npos);

    // The cache compares names without regard to case: it returns the model loaded as a.km and
    // logs a warning, and does not look for a file A.km.
    std::string other_case = dir.file("A.km");
    EXPECT_EQ(model_get(other_case.c_str()), first);
    EXPECT_NE(log_text().find("Warning: case mismatch on '" + other_case + "'"), std::string::npos);
    EXPECT_EQ(first->generation, 2) << "a model fetched again after a track load takes its generation";
    // The model of a now has stamp 2 and has lost the protection of generation 0, so this purge
    // deletes it and `first` is no longer valid.
    model_generation = 3;
    model_purge();
    EXPECT_EQ(model_cache.count, 0);

    // A file that is not there and a null name both give null and leave no entry in the cache.
    EXPECT_EQ(model_get(dir.file("missing.km").c_str()), nullptr);
    EXPECT_EQ(model_get(nullptr), nullptr);
    EXPECT_EQ(model_cache.count, 0);
    debug_level = 0;

    // Without a context drawing is a no-op that counts nothing.
    Model *again = model_get(a.c_str());
    const float origin[3] = {0, 0, 0};
    model_draw(again, origin, origin, nullptr);
    model_draw_env(again, origin, origin, nullptr);
    model_draw_wireframe(again);
    EXPECT_EQ(frame_triangle_count, 0);
    EXPECT_EQ(frame_vertex_count, 0);
}

TEST_F(GameFolder, DetailLevelsComeFromTheGameFilesAndSwitchAtTheirDistances)
{
    // Repeats one triangle n times, so that triangle_count tells which file a level came from.
    auto triangles = [](int n) {
        std::string text = "KM1\n1 1 1 1 1 3 " + std::to_string(n) + "\n" + TRIANGLE;
        for (int i = 0; i < n; i++)
            text += "0 1 2\n";
        return text;
    };
    put("bike.km", triangles(3));
    // Level 2 exists just as a gzip file and is written before level 1. It must still be found,
    // come second in the chain and carry its name without the .gz.
    put("bike_lod2.km.gz", gzip_member(triangles(1)));
    put("bike_lod1.km", triangles(2));
    put("bike_lodx.km", triangles(4));   // no number: not a level
    put("bikes_lod1.km", triangles(5));  // another stem
    put("bike_lod3.km", "KM1\n1 1 1 1 1 3 1\n0 0 0\n"); // refused: not a level
    Model *model = model_get("@bike.km");
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->next_detail, nullptr);
    ASSERT_NE(model->next_detail->next_detail, nullptr);
    EXPECT_EQ(model->next_detail->next_detail->next_detail, nullptr);
    // The number in the file name sets the distance: level 1 starts at 2 and level 2 at 4, the
    // powers of two.
    EXPECT_EQ(model->next_detail->detail_distance, 2.0f);
    EXPECT_EQ(model->next_detail->triangle_count, 2);
    EXPECT_EQ(model->next_detail->next_detail->detail_distance, 4.0f);
    EXPECT_STREQ(model_name(model->next_detail->next_detail), "@bike_lod2.km");

    // The value compared with the levels' distances is distance * scale + bias, and a level starts
    // exactly at its distance. Distance 6 with scale 0.5 and bias -1 gives 2, so level 1 with 2
    // triangles; 1.99 with bias 2 gives 3.99 and stays there. Scale 0 without bias keeps full
    // detail at any distance.
    struct Case {
        float distance, scale, bias;
        int triangles; // of the level drawn
    } cases[] = {
        {0, 1, 0, 3},    {1.99f, 1, 0, 3}, {2, 1, 0, 2},    {3.99f, 1, 0, 2}, {4, 1, 0, 1},
        {500, 1, 0, 1},  {1, 2, 0, 2},     {2, 2, 0, 1},    {100, 0, 0, 3},   {0.99f, 1, 1, 3},
        {1, 1, 1, 2},    {3, 1, 1, 1},     {0, 1, 2, 2},    {1.99f, 1, 2, 2}, {2, 1, 2, 1},
        {0, 1, 5, 1},    {1, 0.5f, -1, 3}, {6, 0.5f, -1, 2},
    };
    // Away from the origin, so that a level picked by position alone and not by the distance to
    // the camera would fail.
    const float camera[3] = {10, -5, 3};
    for (const Case &c : cases) {
        lod_scale = c.scale;
        lod_bias = c.bias;
        const float position[3] = {camera[0], camera[1] + c.distance, camera[2]};
        const Model *level = model_detail_level(model, camera, position);
        EXPECT_EQ(level->triangle_count, c.triangles)
            << "distance " << c.distance << " scale " << c.scale << " bias " << c.bias;
    }

    EXPECT_EQ(model_get("@bike_lod1.km")->next_detail, nullptr)
        << "a level fetched by its own name is a model of its own";
}

TEST_F(NoGlContext, ThePovMeshHasTheVerticesNormalsCoordinatesAndFaces)
{
    Model *model = read_text(std::string("KM1\n1 1 1 1 1 3 1\n") + TRIANGLE + "0 2 1\n");
    ASSERT_NE(model, nullptr);
    std::string path = dir.file("mesh.pov");
    Stream *out = file_open(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    // The writer leaves the stream open. It is closed here before the file is read back, so that
    // all buffered text has arrived.
    model_write_pov_mesh(model, out);
    file_close(out);
    // Three vertices are written, not the six stored with the rest copies. The v values are those
    // kept in the model: 0 in the source text appears as 1. The last entry of a list has no comma,
    // and the face keeps its order 0, 2, 1.
    EXPECT_EQ(read_text_file(path), "mesh2 {\n"
                                     "\tvertex_vectors {\n"
                                     "\t\t3\n"
                                     "\t\t<0.000000,0.000000,0.000000>,\n"
                                     "\t\t<1.000000,0.000000,0.000000>,\n"
                                     "\t\t<0.000000,1.000000,0.000000>\n"
                                     "\t}\n"
                                     "\tnormal_vectors {\n"
                                     "\t\t3\n"
                                     "\t\t<0.000000,0.000000,1.000000>,\n"
                                     "\t\t<0.000000,0.000000,1.000000>,\n"
                                     "\t\t<0.000000,0.000000,1.000000>\n"
                                     "\t}\n"
                                     "\tuv_vectors {\n"
                                     "\t\t3\n"
                                     "\t\t<0.000000,1.000000>,\n"
                                     "\t\t<1.000000,1.000000>,\n"
                                     "\t\t<0.000000,0.000000>\n"
                                     "\t}\n"
                                     "\tface_indices {\n"
                                     "\t\t1\n"
                                     "\t\t<0,2,1>\n"
                                     "\t}\n"
                                     "}\n");
    model_free(model);
}

TEST_F(GameFolder, TheSampleModelsLoadWithTheirTexturesAndTheTyresLevels)
{
    ASSERT_EQ(sample_write_models(data.c_str()), 1);
    file_layer_reset(); // writing looked at the folders before the files were there
    Model *gate = model_get("@startgate.km");
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(model_has_env_parts(gate), 1) << "the hinge tube reflects";
    EXPECT_EQ(gate->next_detail, nullptr);
    Stream *texture = file_open("@startgate.ppm", "rb");
    EXPECT_NE(texture, nullptr);
    file_close(texture);
    for (const SampleStatueModel &statue : sample_statue_models) {
        Model *model = model_get(statue.model);
        ASSERT_NE(model, nullptr) << statue.model;
        EXPECT_GT(model->triangle_count, 0) << statue.model;
        // Starts above any real vertex. y is the height, the second of three floats, and
        // vertex_count leaves out the rest copies behind the vertices.
        float lowest = 1e9f;
        for (int32_t i = 0; i < model->vertex_count; i++)
            lowest = std::min(lowest, model->positions[i * 3 + 1]);
        EXPECT_NEAR(lowest, 0, 1e-4) << statue.model << " stands on the ground";
        texture = file_open(statue.texture, "rb");
        EXPECT_NE(texture, nullptr) << statue.texture;
        file_close(texture);
    }
    Model *tyre = model_get("@tyre.km");
    ASSERT_NE(tyre->next_detail, nullptr);
    ASSERT_NE(tyre->next_detail->next_detail, nullptr);
    EXPECT_EQ(tyre->next_detail->detail_distance, 32.0f);
    EXPECT_EQ(tyre->next_detail->next_detail->detail_distance, 128.0f);
    // Each level further away must have fewer triangles than the one before, or switching to it
    // would save nothing.
    EXPECT_LT(tyre->next_detail->triangle_count, tyre->triangle_count);
    EXPECT_LT(tyre->next_detail->next_detail->triangle_count, tyre->next_detail->triangle_count);
}

} // namespace
