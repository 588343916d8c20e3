// What start-up builds before the window opens: the track and demo lists from the game data,
// the render parameters from the graphics settings, and the turning of the line-up.
#include "services/files/file_layer.h"
#include "services/files/file_test.h"
#include "services/util/render_params.h"
#include "shell/game_lists.h"
#include "shell/menu.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdlib.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A data folder named by RK_HOME and an empty home, both in scratch space.
class GameData : public ::testing::Test {
protected:
    ScratchDir dir;
    // Ends in a slash, since put() appends names to it as they are.
    std::string data;

    void SetUp() override
    {
        data = dir.path + "/data/";
        fs::create_directories(data);
        // The final 1 makes setenv() replace a value that is already there, such as the folder of
        // the test before. Both variables are set before the reset, so that the file layer starts
        // afresh with this test's folders.
        setenv("RK_HOME", data.c_str(), 1);
        setenv("XDG_DATA_HOME", (dir.path + "/xdg").c_str(), 1);
        file_layer_reset();
    }
    void TearDown() override { file_layer_reset(); }

    void put(const std::string &name, const std::string &bytes)
    {
        fs::create_directories(fs::path(data + name).parent_path());
        write_text_file(data + name, bytes);
    }
};

// Copies the texts, so that a comparison looks at characters and not at pointers. Reads just the
// first count entries, none of which may be null.
std::vector<std::string> strings(const char **list, int count)
{
    return std::vector<std::string>(list, list + count);
}

// A terrain.hf or terrain.hf.gz makes a folder a track: "both" has the two and is listed once,
// "notrack" has neither and is left out.
TEST_F(GameData, TracksAreListedByTheirDescNamesIgnoringCase)
{
    put("t1/terrain.hf", "6 4 0 0\n");
    put("t1/desc", "b\nsecond line\n");
    put("t2/terrain.hf.gz", "");
    put("t2/desc", "A");
    put("deep/t3/terrain.hf", "");
    put("deep/t3/desc", "c\r\n");
    put("nodesc/terrain.hf", "");
    put("both/terrain.hf", "");
    put("both/terrain.hf.gz", "");
    // The length is given because the text holds a zero byte: 4 + 1 + 6 = 11. Without it the
    // string would end at "Both" and the test would not show that the name stops there.
    put("both/desc", std::string("Both\0hidden", 11));
    put("empty/terrain.hf", "");
    // An empty first line counts as a name and sorts first, whereas a folder without a desc, as
    // "nodesc", is listed under its own name.
    put("empty/desc", "\nnot the name\n");
    put("notrack/desc", "Not a track\n");
    put("t1/terrain.hf.old", "");

    ASSERT_EQ(track_list_build(), 1);
    EXPECT_EQ(strings(track_names, track_count),
              (std::vector<std::string>{"", "A", "b", "Both", "c", "nodesc"}));
    // Entry i here belongs to entry i of track_names, so sorting has to move both lists in step.
    // The id is the path below the data folder, hence "deep/t3".
    EXPECT_EQ(strings(track_ids, track_count),
              (std::vector<std::string>{"empty", "t2", "t1", "both", "deep/t3", "nodesc"}));
    EXPECT_EQ(track_choice.count, track_count);
    // Compares the pointers: the choice uses the list itself, so its index also counts in
    // track_ids.
    EXPECT_EQ(track_choice.choices, track_names);
}

TEST_F(GameData, DefaultTrackIsTheNamedFolderElseRabbithill)
{
    put("rabbithill/terrain.hf", "");
    put("rabbithill/desc", "Rabbit Hill\n");
    put("alpha/terrain.hf", "");
    put("alpha/desc", "Alpha\n");
    ASSERT_EQ(track_list_build(), 1);

    // Alpha sorts first, so getting Rabbit Hill at index 1 shows that null looks for the folder
    // and does not just take entry 0.
    track_choose_default(nullptr);
    EXPECT_STREQ(track_choice.choices[track_choice.index], "Rabbit Hill");
    track_choose_default("alpha");
    EXPECT_STREQ(track_choice.choices[track_choice.index], "Alpha");
    track_choose_default("missing"); // no match keeps the choice
    EXPECT_STREQ(track_choice.choices[track_choice.index], "Alpha");
}

TEST_F(GameData, NoTrackFolderGivesNoList)
{
    put("zzzz.nrx", "-\n");
    put("lonely/desc", "No height field\n");
    EXPECT_EQ(track_list_build(), 0);
}

TEST_F(GameData, DemosAreListedInFileOrderUnderTheirFileNames)
{
    put("demos/zeta.rkdemo", "");
    put("demos/sub/two.parts.rkdemo", "");
    put("demos/notes.txt", "");
    put("other/three.rkdemo", "");
    put("demos/alpha.rkdemo", "");

    demo_list_build();
    EXPECT_EQ(strings(demo_paths, demo_count),
              (std::vector<std::string>{"demos/alpha.rkdemo", "demos/sub/two.parts.rkdemo",
                                        "demos/zeta.rkdemo"}));
    EXPECT_EQ(strings(demo_names, demo_count), (std::vector<std::string>{"alpha", "two.parts", "zeta"}));
    EXPECT_EQ(demo_page, 0);
    EXPECT_STREQ(demo_entries[2].label, "zeta");
    EXPECT_EQ(demo_entries[3].label, nullptr);
}

TEST(DemoNames, TextAfterTheLastSlashUpToTheLastDot)
{
    // The folder part goes first, so the dot in "demos/a.b/c" cuts nothing, and in "x.y.rkdemo"
    // just the last dot counts.
    struct Case {
        const char *path, *name;
    } cases[] = {
        {"demos/race.rkdemo", "race"}, {"demos/.rkdemo", ""},           {"demos/a.b/c", "c"},
        {"plain", "plain"},            {"demos/x.y.rkdemo", "x.y"},     {"demos/", ""},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(demo_display_name(c.path), c.name) << c.path;
}

// The second case depends on how the exchanges run. From b c B a, "a" changes places with b,
// giving a c B b; then B with c, giving a B c b; then b with c, giving ids 3, 2, 0, 1. A stable
// sort would give 3, 0, 2, 1.
TEST(TrackSort, ExchangeSortOnLowerCaseNames)
{
    struct Case {
        std::vector<const char *> names;
        std::vector<const char *> sorted_ids; // each id is its name's position before sorting
    } cases[] = {
        {{"b", "A", "c"}, {"1", "0", "2"}},
        {{"b", "c", "B", "a"}, {"3", "2", "0", "1"}}, // equal names swap places here
        {{"Zed", "zebra", "ZEBRA2"}, {"1", "2", "0"}},
        {{"a", "_x"}, {"1", "0"}}, // '_' sorts before the letters once they are lower case
    };
    // Not const, because the sort rearranges c.names itself.
    for (Case &c : cases) {
        std::vector<const char *> ids;
        static const char *const numbers[] = {"0", "1", "2", "3"};
        for (size_t i = 0; i < c.names.size(); i++)
            ids.push_back(numbers[i]);
        track_list_sort(c.names.data(), ids.data(), (int)c.names.size());
        EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.end()),
                  std::vector<std::string>(c.sorted_ids.begin(), c.sorted_ids.end()))
            << c.names[0];
    }
}

// The rows follow simple sums. Ground detail is 0.125 / ground, so 50 gives 0.0025, and 0 counts
// as 0.01, giving 12.5. Texture detail is 10 less the levels, cut to a whole number: 9.5 gives 0,
// 3.5 gives 6. The size is 32 doubled dim times, so 3 gives 256. The scale is (2 - model / 50)
// cubed: 20 gives 1.6 cubed, 4.096.
TEST(RenderParams, FromTheGraphicsSettings)
{
    struct Case {
        double ground, ground_levels;
        int dim;
        double model, model_levels, roost;
        float ground_detail;
        int ground_texture_detail, ground_texture_size;
        float lod_scale, lod_bias;
        int texture_detail, roost_frequency;
    } cases[] = {
        {50, 9, 2, 50, 9, 250, 0.0025f, 1, 128, 1.0f, 0.0f, 1, 250}, // the defaults
        {100, 10, 0, 0, 10, 0, 0.00125f, 0, 32, 8.0f, 50.0f, 0, 0},
        {1, 0, 5, 20, 0, 999.9, 0.125f, 10, 1024, 4.096f, 25.0f, 10, 999},
        {25, 9.5, 3, 100, 3.5, 1000, 0.005f, 0, 256, 0.0f, 0.0f, 6, 1000},
        {0, 9, 2, 10, 9, 250, 12.5f, 1, 128, 1.8f * 1.8f * 1.8f, 50.0f, 1, 250}, // no division by 0
    };
    for (const Case &c : cases) {
        settings.ground_detail.value = c.ground;
        settings.ground_texture_detail.value = c.ground_levels;
        settings.ground_texture_dim.index = c.dim;
        settings.model_detail.value = c.model;
        settings.model_texture_detail.value = c.model_levels;
        settings.roost_density.value = c.roost;
        render_params_from_settings();
        SCOPED_TRACE(testing::Message() << "ground " << c.ground << ", model " << c.model);
        EXPECT_FLOAT_EQ(ground_detail, c.ground_detail);
        EXPECT_EQ(ground_texture_detail, c.ground_texture_detail);
        EXPECT_EQ(ground_texture_size, c.ground_texture_size);
        EXPECT_NEAR(lod_scale, c.lod_scale, 1e-5);
        EXPECT_FLOAT_EQ(lod_bias, c.lod_bias);
        EXPECT_EQ(texture_detail, c.texture_detail);
        EXPECT_EQ(roost_frequency, c.roost_frequency);
    }
}

// Positive places move a choice to higher gates and the count wraps at 40: 41 acts as 1, and -81
// is two full turns and -1, which puts gate 0's choice at 39.
TEST(Lineup, TurnsEitherWayAndEveryGateKeepsOneChoice)
{
    struct Case {
        int places;
        int gate_of_first; // where the choice of gate 0 ends up
    } cases[] = {{1, 1}, {0, 0}, {41, 1}, {-1, 39}, {-81, 39}, {40, 0}, {-40, 0}};
    for (const Case &c : cases) {
        int lineup[MAX_RIDERS];
        for (int i = 0; i < MAX_RIDERS; i++)
            lineup[i] = 1000 + i;
        race_lineup_rotate(lineup, c.places);
        for (int i = 0; i < MAX_RIDERS; i++)
            EXPECT_EQ(lineup[(c.gate_of_first + i) % MAX_RIDERS], 1000 + i) << c.places;
    }
}

} // namespace
