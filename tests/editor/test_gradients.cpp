// Gradients and the tool panel over a field in memory: profiles and their heights on the map,
// the placement and edit tools, Copy Gradient and Set From Terrain, the "edinfo" file written
// and read back, and the panel's widgets changing what the tools read.
#include "tests/editor/editor_fixture.h"

#include "editor/editor_gradients.h"
#include "editor/editor_panel.h"
#include "editor/editor_undo.h"
#include "services/files/file_layer.h"
#include "services/files/file_test.h"
#include "shell/frame_loop.h"
#include "tests/support/test_files.h"
#include "tests/world/track_fixtures.h"
#include "tests/world/world_fixtures.h"
#include "world/track_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <math.h>
#include <string>
#include <vector>

namespace {

struct Point {
    float distance, height;
    int type;
    bool operator==(const Point &) const = default;
};

struct Line {
    float x0, z0, x1, z1;
    std::vector<Point> points;
    bool operator==(const Line &) const = default;
};

Line line_of(int i)
{
    const Gradient &g = ((const Gradient *)editor_gradients.items)[i];
    Line line = {g.x0, g.z0, g.x1, g.z1, {}};
    for (int k = 0; k < g.points.count; k++) {
        const ProfilePoint &p = ((const ProfilePoint *)g.points.items)[k];
        line.points.push_back({p.distance, p.height, ((const uint8_t *)g.types.items)[k]});
    }
    return line;
}

std::vector<Line> all_lines()
{
    std::vector<Line> lines;
    for (int i = 0; i < editor_gradients.count; i++)
        lines.push_back(line_of(i));
    return lines;
}

// The selected gradient given a line and a profile.
void set_selected(const Line &line)
{
    Gradient *g = editor_gradient_selected();
    ASSERT_NE(g, nullptr);
    g->x0 = line.x0;
    g->z0 = line.z0;
    g->x1 = line.x1;
    g->z1 = line.z1;
    g->points.count = g->types.count = 0;
    for (const Point &p : line.points) {
        ProfilePoint point = {p.distance, p.height};
        uint8_t type = (uint8_t)p.type;
        kova_grow_array_append(&g->points, &point);
        kova_grow_array_append(&g->types, &type);
    }
}

struct Gradients : Editor {
    // 640 x 512: at Zoom 2 one pixel is a quarter foot, so the cursor reaches exact map points.
    void SetUp() override
    {
        Editor::SetUp();
        window_height = 512;
    }
    void shape_ground() override
    {
        for (int k = 0; k < FIELD_SAMPLES * FIELD_SAMPLES; k++)
            field.heights[k] = 3;
    }
    // The editor's own snapshot heights, which the brushes and Set From Terrain read.
    static void work_ground(float (*height)(float x, float z))
    {
        for (int j = 0; j < FIELD_SAMPLES; j++)
            for (int i = 0; i < FIELD_SAMPLES; i++)
                editor_undo.work_heights[j * FIELD_SAMPLES + i] =
                    height(i * FIELD_SPACING, j * FIELD_SPACING);
    }
    // A left press at a map point, held for a tick at another, then released there.
    static void drag(float x, float z, float to_x, float to_z)
    {
        cursor_to(x, z);
        ASSERT_EQ(press(LEFT), 1);
        cursor_to(to_x, to_z);
        editor_tick();
        editor_key(LEFT, 0);
    }
};

TEST_F(Gradients, ProfileHeightsAlongLinesAndCurves)
{
    editor_new_gradient();
    set_selected({0, 0, 20, 0, {{0, 0, SEGMENT_CURVE}, {10, 10, SEGMENT_CURVE}, {20, 0, 0}}});
    struct Case {
        float distance, height;
    };
    // Slopes 1, 0 (the mean of the chords around a Curve's inner point) and -1.
    const Case cases[] = {{-5, 0}, {0, 0}, {5, 6.25f}, {10, 10}, {15, 6.25f}, {20, 0}, {30, 0}};
    for (const Case &c : cases)
        EXPECT_NEAR(editor_profile_height(c.distance), c.height, 1e-5f) << c.distance;
    EXPECT_FLOAT_EQ(editor_profile_slope(0), 1);
    EXPECT_FLOAT_EQ(editor_profile_slope(1), 0);
    EXPECT_FLOAT_EQ(editor_profile_slope(2), -1);

    // With a Line before it, the inner point's slope is that Line's chord.
    set_selected({0, 0, 20, 0, {{0, 0, SEGMENT_LINE}, {10, 10, SEGMENT_CURVE}, {20, 0, 0}}});
    EXPECT_FLOAT_EQ(editor_profile_slope(1), 1);
    EXPECT_FLOAT_EQ(editor_profile_height(5), 5);

    // One point has no segment and no slope; nothing selected reads 0.
    set_selected({0, 0, 20, 0, {{4, 7, SEGMENT_CURVE}}});
    EXPECT_EQ(editor_profile_slope(0), 0);
    EXPECT_EQ(editor_profile_slope(3), 0);
    EXPECT_EQ(editor_profile_height(10), 7);
    editor_state.selected_gradient = -1;
    EXPECT_EQ(editor_profile_height(10), 0);
    EXPECT_EQ(editor_linear_gradient_height(10, 0), 0);
}

TEST_F(Gradients, LinearAndRadialHeightsAroundTheLine)
{
    editor_new_gradient();
    // A ramp from 0 to 5 over 20 ft, the line from (100, 100) along +x.
    set_selected({100, 100, 120, 100, {{0, 0, SEGMENT_LINE}, {20, 5, SEGMENT_LINE}}});
    struct Case {
        float x, z, linear, radial;
    };
    const Case cases[] = {
        {110, 100, 2.5f, 2.5f},
        {110, 140, 2.5f, 5},  // beside the line: radial measures from the start
        {100, 120, 0, 5},     // 20 ft sideways of the start
        {90, 120, 0, 5},      // behind the start, 20 ft from the line
        {80, 100, 0, 0},      // behind the start on the line
        {140, 100, 5, 5},     // past the end
    };
    for (const Case &c : cases) {
        EXPECT_NEAR(editor_linear_gradient_height(c.x, c.z), c.linear, 1e-5f) << c.x << " " << c.z;
        EXPECT_NEAR(editor_radial_gradient_height(c.x, c.z), c.radial, 1e-5f) << c.x << " " << c.z;
    }
    // A line of no length still gives finite heights.
    set_selected({100, 100, 100, 100, {{0, 1, SEGMENT_LINE}, {20, 5, SEGMENT_LINE}}});
    EXPECT_TRUE(isfinite(editor_linear_gradient_height(105, 103)));
    EXPECT_NEAR(editor_radial_gradient_height(110, 100), 3, 1e-5f);
}

TEST_F(Gradients, NewFlattenAndCopy)
{
    editor_copy_gradient();
    EXPECT_EQ(status(), "No gradient selected");
    EXPECT_EQ(editor_gradients.count, 0);

    editor_new_gradient();
    EXPECT_EQ(editor_state.selected_gradient, 0);
    EXPECT_EQ(line_of(0), (Line{256, 256, 288, 256, {{0, 0, 0}, {32, 0, 0}}}));

    set_selected({10, 20, 10, 60, {{0, 0, SEGMENT_CURVE}, {20, 4, SEGMENT_LINE}, {40, 0, 0}}});
    editor_copy_gradient();
    EXPECT_EQ(editor_state.selected_gradient, 1);
    Line copy = line_of(0);
    copy.x0 = copy.x1 = 20; // 10 ft to the right of a line running along +z
    EXPECT_EQ(line_of(1), copy);

    // A line of no length has no side to move the copy to: it lies on the original.
    set_selected({30, 30, 30, 30, {{0, 0, SEGMENT_LINE}, {0, 0, SEGMENT_LINE}}});
    editor_copy_gradient();
    EXPECT_EQ(line_of(2), line_of(1));

    editor_flatten_gradient();
    EXPECT_EQ(line_of(2).points, (std::vector<Point>{{0, 0, 0}, {0, 0, 0}}));
    EXPECT_EQ(editor_profile_slope(0), 0) << "two points at one distance have no slope";
}

TEST_F(Gradients, SetFromTerrainKeepsOnlyThePointsThatBend)
{
    editor_new_gradient();
    struct Case {
        const char *ground;
        float (*height)(float, float);
        Line line;
        std::vector<Point> points; // empty: only checked to end with a point at the length
    };
    const Case cases[] = {
        {"flat", [](float, float) { return 3.0f; }, {100, 100, 140, 100, {}},
         {{0, 3, SEGMENT_LINE}, {40, 3, SEGMENT_CURVE}}},
        {"a ramp", [](float x, float) { return x * 0.25f; }, {100, 100, 140, 100, {}},
         {{0, 25, SEGMENT_LINE}, {40, 35, SEGMENT_CURVE}}},
        {"shorter than a spacing", [](float, float) { return 3.0f; }, {100, 100, 101, 100, {}},
         {{0, 3, SEGMENT_CURVE}, {1, 3, SEGMENT_CURVE}}},
        {"a ridge", [](float x, float) { return x < 120 ? 0.0f : (x - 120) * 0.5f; },
         {100, 100, 140, 100, {}},
         {{0, 0, SEGMENT_LINE}, {20, 0, SEGMENT_LINE}, {40, 10, SEGMENT_CURVE}}},
        {"a line longer than any field", [](float, float) { return 3.0f; }, {0, 0, 1e30f, 0, {}},
         {}},
    };
    for (const Case &c : cases) {
        work_ground(c.height);
        set_selected(c.line);
        editor_gradient_from_terrain();
        Line got = line_of(0);
        if (c.points.empty()) {
            ASSERT_FALSE(got.points.empty()) << c.ground;
            EXPECT_EQ(got.points.back().distance, 1e30f) << c.ground;
        } else {
            EXPECT_EQ(got.points, c.points) << c.ground;
        }
        EXPECT_EQ(editor_state.selected_point, -1);
    }
}

TEST_F(Gradients, PlacementMovesTurnsAndSelectsEnds)
{
    editor_zoom.value = 2; // 128 ft shown: picks within 0.64 ft
    editor_select_tool(EDITOR_GRADIENT_PLACEMENT);
    editor_new_gradient(); // (256, 256) to (288, 256), flat
    editor_new_gradient();
    set_selected({240, 240, 250, 240, {{0, 0, SEGMENT_LINE}, {10, 0, SEGMENT_LINE}}});

    // A flat line's end follows the cursor and the profile spans the new length at the release.
    drag(250, 240, 250, 270);
    EXPECT_EQ(line_of(1), (Line{240, 240, 250, 270, {{0, 0, 0}, {hypotf(10, 30), 0, 0}}}));

    // A shaped line moves whole by its start and turns keeping its length.
    set_selected({240, 240, 250, 240, {{0, 0, SEGMENT_LINE}, {10, 2, SEGMENT_LINE}}});
    drag(240, 240, 230, 250);
    EXPECT_EQ(line_of(1), (Line{230, 250, 240, 250, {{0, 0, 0}, {10, 2, 0}}}));
    drag(240, 250, 230, 270);
    EXPECT_NEAR(line_of(1).x1, 230, 1e-4f);
    EXPECT_NEAR(line_of(1).z1, 260, 1e-4f);
    // Turned onto its own start it has no direction: it stays as it was.
    drag(230, 260, 230, 250);
    EXPECT_NEAR(line_of(1).x1, 230, 1e-4f);
    EXPECT_NEAR(line_of(1).z1, 260, 1e-4f);

    // A press on another gradient's end selects it.
    cursor_to(288, 256);
    press(LEFT);
    editor_key(LEFT, 0);
    EXPECT_EQ(editor_state.selected_gradient, 0);
}

TEST_F(Gradients, EditInsertsSnapsAndRemovesPoints)
{
    editor_zoom.value = 2;
    editor_select_tool(EDITOR_GRADIENT_EDIT);
    editor_new_gradient();
    set_selected({200, 260, 240, 260, {{0, 0, SEGMENT_CURVE}, {40, 0, SEGMENT_LINE}}});

    // A click between two points inserts one there with the type of the segment it splits.
    cursor_to(212, 256);
    ASSERT_EQ(press(LEFT), 1);
    editor_key(LEFT, 0);
    EXPECT_EQ(line_of(0).points,
              (std::vector<Point>{{0, 0, 1}, {12, 4, 1}, {40, 0, 0}}));
    EXPECT_EQ(editor_state.selected_point, 1);
    EXPECT_EQ(editor_segment_type.index, SEGMENT_CURVE);

    // Dragged with Granularity 0.25 it lands on the grid; end points keep their distance.
    editor_granularity.value = 0.25;
    drag(212, 256, 215.1f, 254.9f);
    EXPECT_EQ(line_of(0).points[1], (Point{15, 5, 1}));
    drag(240, 260, 236, 250);
    EXPECT_EQ(line_of(0).points[2], (Point{40, 10, 0}));

    // Onto a neighbour, the point goes.
    drag(215, 255, 200, 255);
    EXPECT_EQ(line_of(0).points, (std::vector<Point>{{0, 0, 1}, {40, 10, 0}}));
    EXPECT_EQ(editor_state.selected_point, -1);
}

struct EdinfoFile : Gradients {
    GameFolders folders;
    const char *saved_track = track_dir;

    void SetUp() override
    {
        Gradients::SetUp();
        track_dir = "edtrack";
        std::filesystem::create_directories(folders.home + "/edtrack");
    }
    void TearDown() override
    {
        track_dir = saved_track;
        Gradients::TearDown();
    }
    std::string path() const { return folders.home + "/edtrack/edinfo"; }
    // The gradients a text gives when the track's editor state is loaded again.
    std::vector<Line> read_back(const std::string &text)
    {
        write_text_file(path(), text);
        file_layer_reset();
        editor_free_track_state();
        editor_load_track_state(nullptr, &field);
        return all_lines();
    }
};

TEST_F(EdinfoFile, NewGradientIsWrittenAsTextAndReadsBack)
{
    editor_new_gradient();
    ASSERT_EQ(editor_write_edinfo(), 1);
    EXPECT_EQ(read_text_file(path()), "add_gradient 256.000000 256.000000 288.000000 256.000000\n"
                                      "add_point 0 0.000000 0.000000\n"
                                      "add_point 0 32.000000 0.000000\n");

    editor_new_gradient();
    set_selected({-3.5f, 7.25f, 1000.125f, 0, {{0, 1.5f, 1}, {2.75f, -4, 0}, {9, 0.0625f, 1}}});
    editor_new_gradient();
    set_selected({1, 2, 3, 4, {}});
    std::vector<Line> written = all_lines();
    ASSERT_EQ(editor_write_edinfo(), 1);
    file_layer_reset();
    editor_free_track_state();
    editor_load_track_state(nullptr, &field);
    EXPECT_EQ(all_lines(), written);
    EXPECT_EQ(editor_state.selected_gradient, 2) << "the last one read is selected";
}

TEST_F(EdinfoFile, ReaderTakesOnlyWellFormedOrderedPoints)
{
    struct Case {
        const char *what, *text;
        std::vector<Line> lines;
    };
    const Case cases[] = {
        {"points before any gradient", "add_point 0 1 2\nadd_gradient 1 2 3 4\n",
         {{1, 2, 3, 4, {}}}},
        {"a type other than 1 is a Line",
         "  add_gradient\t1 2 3 4\nadd_point 2 0 1\nadd_point 1 5 2\nadd_point -7 6 0\n",
         {{1, 2, 3, 4, {{0, 1, 0}, {5, 2, 1}, {6, 0, 0}}}}},
        {"a point not beyond the one before",
         "add_gradient 1 2 3 4\nadd_point 0 5 1\nadd_point 0 5 2\nadd_point 0 4 3\n"
         "add_point 0 8 4\n",
         {{1, 2, 3, 4, {{5, 1, 0}, {8, 4, 0}}}}},
        {"a gradient that does not read takes its points with it",
         "add_gradient 1 2 3 4\nadd_point 0 0 0\nadd_gradient nan 2 3 4\nadd_point 0 7 7\n"
         "add_gradient 1 2 3\nadd_point 0 8 8\nadd_gradient 5 6 7 8\nadd_point 0 1 1\n",
         {{1, 2, 3, 4, {{0, 0, 0}}}, {5, 6, 7, 8, {{1, 1, 0}}}}},
        {"numbers that do not read, and other lines",
         "add_gradient 1 2 3 4\nadd_point 0 inf 1\nadd_point x 1 1\nadd_points 0 9 9\n"
         "add_gradientx 5 6 7 8\n# add_point 0 3 3\n\nadd_point 1 2\n",
         {{1, 2, 3, 4, {}}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(read_back(c.text), c.lines) << c.what;

    // A gradient without points gives 0 everywhere, and a moved end flattens it.
    read_back("add_gradient 100 100 110 100\n");
    EXPECT_EQ(editor_linear_gradient_height(105, 100), 0);
    editor_select_tool(EDITOR_GRADIENT_PLACEMENT);
    editor_zoom.value = 2;
    drag(110, 100, 120, 100);
    EXPECT_EQ(line_of(0), (Line{100, 100, 120, 100, {{0, 0, 0}, {20, 0, 0}}}));
}

TEST_F(EdinfoFile, WritingWhereItCannotSaysSo)
{
    std::filesystem::remove_all(folders.home + "/edtrack");
    for (const std::string &folder : {folders.home, folders.data})
        write_text_file(folder + "/edtrack", "a file where the folder should be");
    file_layer_reset();
    editor_new_gradient();
    int mark = message_mark();
    EXPECT_EQ(editor_write_edinfo(), 0);
    EXPECT_EQ(messages_since(mark), std::vector<std::string>{"Can't open 'edinfo'\n"});
}

struct Panel : Gradients {
    // The cursor inside a widget's rect as the panel last laid it out.
    static void hover(const WidgetRect &rect)
    {
        cursor_x = (rect.x0 + rect.x1) / 2;
        cursor_y = (rect.y0 + rect.y1) / 2;
    }
    static void click(const WidgetRect &rect)
    {
        hover(rect);
        EXPECT_EQ(press(LEFT), 0) << "a press on the panel is not the editor's alone";
        editor_key(LEFT, 0);
    }
};

TEST_F(Panel, WidgetsChangeWhatTheToolsRead)
{
    editor_panel_draw();
    click(editor_tool_buttons[EDITOR_SMUDGE].rect);
    EXPECT_EQ(editor_state.mode, EDITOR_SMUDGE);

    struct Case {
        SettingNumber *number;
        int key;
        double after;
    };
    const Case cases[] = {
        {&editor_strength, ARROW_RIGHT, 8.25}, {&editor_strength, ARROW_LEFT, 8},
        {&editor_radius, ARROW_LEFT, 63},      {&editor_focus, ARROW_RIGHT, 0.53125},
        {&editor_zoom, ARROW_RIGHT, 1.125},
    };
    for (const Case &c : cases) {
        hover(c.number->rect);
        EXPECT_EQ(press(c.key), 1);
        EXPECT_EQ(c.number->value, c.after) << c.number->label;
    }
    editor_panel_draw();
    hover(editor_submode.rect);
    press('\r');
    EXPECT_EQ(editor_submode.index, SUBMODE_RAISE_ONLY);

    // The widgets of other tools are not there to hover.
    EXPECT_EQ(editor_tile.rect.x1, -1);
    click(editor_tool_buttons[EDITOR_GRADIENT_PLACEMENT].rect);
    editor_panel_draw();
    click(editor_new_gradient_button.rect);
    EXPECT_EQ(editor_gradients.count, 1);
    click(editor_copy_gradient_button.rect);
    EXPECT_EQ(editor_gradients.count, 2);
    EXPECT_EQ(line_of(1).z0, 246);

    click(editor_tool_buttons[EDITOR_GRADIENT_EDIT].rect);
    editor_panel_draw();
    EXPECT_EQ(editor_new_gradient_button.rect.x1, -1);
    editor_state.selected_point = 0;
    click(editor_segment_type.rect);
    EXPECT_EQ(line_of(1).points[0].type, SEGMENT_CURVE) << "the selected point takes the type";
    editor_state.selected_point = -1;
    click(editor_segment_type.rect);
    EXPECT_EQ(editor_segment_type.index, SEGMENT_LINE);
    EXPECT_EQ(line_of(1).points[0].type, SEGMENT_CURVE) << "no point selected: only the choice";
}

TEST_F(Panel, BackgroundTakesThePressAwayFromTheMap)
{
    editor_select_tool(EDITOR_GRADIENT_EDIT);
    editor_new_gradient();
    // Under the panel a press on the map would add a point.
    set_selected({0, 256, 400, 256, {{0, 0, SEGMENT_LINE}, {400, 0, SEGMENT_LINE}}});
    editor_panel_draw();
    // Above the first row, between two rows, and below the last one.
    const int spots[][2] = {{20, 3}, {100, 14}, {60, 500}};
    for (const auto &spot : spots) {
        cursor_x = spot[0];
        cursor_y = spot[1];
        EXPECT_EQ(press(LEFT), 0) << spot[0] << " " << spot[1];
        EXPECT_EQ(editor_state.hovered_widget, EDITOR_WIDGET_DUMMY);
        editor_tick();
        editor_key(LEFT, 0);
    }
    EXPECT_EQ(line_of(0).points.size(), 2u) << "no point was added under the panel";
}

TEST_F(Panel, TileSliderEndsAtTheTracksBaseTiles)
{
    struct Case {
        std::vector<int> codes;
        double max;
    };
    const Case cases[] = {
        {{0 << 16 | 0 << 8, 1 << 16 | 1 << 8 | 5, 2 << 16 | 2 << 8, 0 << 16 | 1 << 8 | 3}, 2},
        {{0, 1 << 16 | 0 << 8 | 8}, 0},
        {{}, 0},
    };
    for (const Case &c : cases) {
        editor_free_track_state();
        field.tile_count = (int)c.codes.size();
        for (size_t k = 0; k < c.codes.size(); k++)
            field.tile_codes[k] = c.codes[k];
        editor_load_track_state(nullptr, &field);
        EXPECT_EQ(editor_tile.max, c.max);
    }
    editor_tile.max = 255;
}

} // namespace
