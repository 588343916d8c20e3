// Saving the edited sample track and exporting it for POV-Ray: what is saved loads back and
// rides the same, a save or export that cannot write says what failed, and the scene names
// every mesh once and apart.
#include "tests/editor/editor_fixture.h"

#include "editor/editor_gradients.h"
#include "editor/editor_save.h"
#include "editor/editor_undo.h"
#include "services/files/file_layer.h"
#include "services/gfx/image.h"
#include "tests/support/test_messages.h"
#include "tools/sample_track.h"
#include "world/statues.h"
#include "world/terrain.h"
#include "world/timing_gates.h"
#include "world/track_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <math.h>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Edits, saves or exports the sample track through the editor's own keys and functions, then
// judges the result by the files written and by what reload makes of them. SavedTrack adds the two
// folders a track can live in and a way to block both. Edits are recorded before the reload,
// because loading replaces the terrain, gates and statues they are read from. Failures are checked
// twice, in the status line and in the messages logged since a mark.
Statue &statue(int i)
{
    return ((Statue *)statues.items)[i];
}

// Copies the global digest, which a later reload overwrites, so that two loads can be compared.
std::vector<uint8_t> digest_now()
{
    return std::vector<uint8_t>(track_digest, track_digest + TRACK_DIGEST_SIZE);
}

// The search moves on by one character and not by the length of the part, so overlapping matches
// count too: "aa" is found twice in "aaa".
size_t count_of(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

struct SavedTrack : TrackEditor {
    std::string home_track() const { return folders.home + "/" + SAMPLE_TRACK; }
    std::string data_track() const { return folders.data + "/" + SAMPLE_TRACK; }
    // Neither folder can take the track's files any more: a file stands where each folder was.
    void make_folders_unwritable() const
    {
        // The folders go first, as a file can't take the name of a folder that still exists.
        // Opening anything beneath a plain file then fails whatever the user's permissions are.
        fs::remove_all(data_track());
        fs::remove_all(home_track());
        write_text_file(data_track(), "not a folder\n");
        write_text_file(home_track(), "not a folder\n");
    }
};

TEST_F(SavedTrack, AnEditedTrackSavedAndLoadedAgainRidesAsEdited)
{
    std::vector<uint8_t> shipped = digest_now();
    // A raise stroke, a gate moved, a statue moved and a gradient: all of it goes with "s".
    editor_select_tool(EDITOR_RAISE);
    click(500, 520);
    // The tick while the button is held comes before release, so the stroke raises the ground.
    editor_tick();
    release();
    editor_select_tool(EDITOR_TIMING_GATE);
    TimingGate gate = timing_gates[1];
    click(gate.centre[0], gate.centre[2]);
    drag_to(gate.centre[0] + 12, gate.centre[2] + 6);
    release();
    float gate_at[2];
    // Read at the end of this stroke, before the statue tool moves the cursor elsewhere.
    cursor_map(gate_at);
    int moved = first_track_statue;
    editor_select_tool(EDITOR_STATUES);
    click(statue(moved).x, statue(moved).z);
    drag_to(statue(moved).x - 20, statue(moved).z + 10);
    release();
    float statue_at[2] = {statue(moved).x, statue(moved).z};
    Editor::press('9');
    editor_new_gradient();
    // One height per sample, rows times columns. The size is widened before multiplying so that it
    // can't overflow an int.
    std::vector<float> edited(terrain_record.heights,
                              terrain_record.heights + (size_t)terrain_record.samples *
                                                           terrain_record.samples);
    float lo, hi;
    // Taken before saving, because the size of the stored height steps follows from this range.
    terrain_height_range(&terrain_record, &lo, &hi);

    int mark = message_mark();
    Editor::cursor_to(900, 900);
    EXPECT_EQ(Editor::press('s'), 1);
    EXPECT_EQ(Editor::status(), "Saved!");
    // A save that works logs nothing; only the status tells of it.
    EXPECT_EQ(messages_since(mark), std::vector<std::string>{});
    // All of the files go to the home folder, including those of parts that were not edited.
    for (const char *name : {"billboards", "timing_gates", "terrain.hf", "terrain.png",
                             "shading.ppm", "shadingx2.ppm", "tilemap", "decals", "statues",
                             "edinfo"})
        EXPECT_TRUE(fs::is_regular_file(home_track() + "/" + name)) << name;

    reload();
    std::vector<uint8_t> saved = digest_now();
    // The digest follows the saved files, so an edited track no longer has the shipped one.
    EXPECT_NE(saved, shipped);
    // The heights come back to the 16-bit steps of their range.
    float step = (hi - lo) / 65535;
    // A range of 65.535 ft makes a step of 0.001 ft. No sample may come back further off than one
    // step.
    float worst = 0;
    for (size_t k = 0; k < edited.size(); k++)
        worst = fmaxf(worst, fabsf(terrain_record.heights[k] - edited[k]));
    EXPECT_LE(worst, step);
    // Shows that the stroke had an effect at all, which the comparison of the two height fields
    // alone would not.
    EXPECT_GT(terrain_height(&terrain_record, 500, 520), 1.0f) << "the raised ground";
    EXPECT_NEAR(timing_gates[1].centre[0], gate_at[0], 1e-4);
    EXPECT_NEAR(timing_gates[1].centre[2], gate_at[1], 1e-4);
    EXPECT_NEAR(statue(moved).x, statue_at[0], 1e-4);
    EXPECT_NEAR(statue(moved).z, statue_at[1], 1e-4);
    EXPECT_EQ(editor_gradients.count, 1);

    // Saved again as loaded, the files and so the digest stay as they were.
    ASSERT_EQ(editor_save_track(), 1);
    // The heights already lie on the stored steps, so another save must not shift them. A digest
    // that changed with each save would no longer match a race server's copy of the track.
    reload();
    EXPECT_EQ(digest_now(), saved);
}

TEST_F(SavedTrack, ASaveThatCannotWriteSaysWhatFailedAndWritesTheRest)
{
    // Only "edinfo" is blocked: a folder stands in its place in both folders.
    fs::create_directories(home_track() + "/edinfo");
    // A folder can't be opened for writing, so this one file fails in both places while its
    // neighbours can still be created.
    fs::create_directories(data_track() + "/edinfo");
    int mark = message_mark();
    EXPECT_EQ(editor_save_track(), 0);
    EXPECT_EQ(Editor::status(), "Not saved: edinfo");
    std::vector<std::string> said = messages_since(mark);
    // Exactly two messages in this order: the reason from the failed open, then the summary naming
    // the part. The size is asserted first because both are then indexed.
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0], "Can't open 'edinfo'\n");
    EXPECT_EQ(said[1], "Not saved: edinfo");
    EXPECT_TRUE(fs::is_regular_file(home_track() + "/statues")) << "the others are written";
    EXPECT_TRUE(fs::is_regular_file(home_track() + "/terrain.hf"));

    // No folder at all can be written: every writer fails, each says so, and "s" never says
    // "Saved!".
    make_folders_unwritable();
    // Overwrites the status of the first failure, so the text checked below must come from this
    // save.
    editor_state.status = "OK";
    mark = message_mark();
    // The key returns 1 though the save fails: it tells that the key was handled, not that the
    // files were written.
    EXPECT_EQ(Editor::press('s'), 1);
    EXPECT_EQ(Editor::status(), "Not saved: billboards, timing_gates, terrain, statues, edinfo");
    said = messages_since(mark);
    // Other messages may stand between these, so each reason is searched for. Only the summary has
    // a fixed place, the last.
    for (const char *reason : {"Can't open 'billboards'\n", "Can't open 'timing_gates'\n",
                               "Can't open 'statues'\n", "Can't open 'edinfo'\n"})
        EXPECT_NE(std::find(said.begin(), said.end(), reason), said.end()) << reason;
    EXPECT_EQ(said.back(), Editor::status());
}

TEST_F(SavedTrack, TheSceneDeclaresEachModelOnceUnderANameOfItsOwn)
{
    // Two models of one file name in two folders, and a third statue sharing the first's.
    std::string km = read_text_file(folders.data + "/tuff_block.km");
    for (const char *folder : {"a", "b"}) {
        fs::create_directories(folders.data + "/" + folder);
        write_text_file(folders.data + "/" + folder + "/pine.km", km);
    }
    // The first and third statues share one model file. The second has the same file name in
    // another folder and so needs a name of its own.
    statue_add(300, 0, 300, 0, "@a/pine.km", nullptr, nullptr);
    statue_add(320, 0, 300, 0, "@b/pine.km", nullptr, nullptr);
    statue_add(340, 0, 300, 0, "@a/pine.km", nullptr, nullptr);
    write_text_file(folders.data + "/ground.km", km); // named as the height field is
    statue_add(360, 0, 300, 0, "@ground.km", nullptr, nullptr);
    // A model that failed to load would leave nothing to declare, and the counts below would mean
    // little.
    ASSERT_NE(statue(statues.count - 1).model, nullptr);

    EXPECT_EQ(Editor::press('p'), 1);
    EXPECT_EQ(Editor::status(), "Pov!");
    std::string scene = read_text_file(home_track() + "/track.pov");
    EXPECT_EQ(count_of(scene, "#declare _pine = mesh2 {"), 1u);
    EXPECT_EQ(count_of(scene, "#declare _pine_2 = mesh2 {"), 1u);
    // The tabs and the line end are part of the search, so "_pine" does not also match inside
    // "_pine_2". Two statues use the first model and one uses the second.
    EXPECT_EQ(count_of(scene, "\t\t_pine\n"), 2u);
    EXPECT_EQ(count_of(scene, "\t\t_pine_2\n"), 1u);
    EXPECT_EQ(count_of(scene, "#declare tuff_block = mesh2 {"), 1u);
    // The height field already holds the name "ground", so the model of that name gets the suffix.
    EXPECT_EQ(count_of(scene, "#declare ground_2 = mesh2 {"), 1u);
    EXPECT_EQ(count_of(scene, "#declare ground = "), 1u);
    EXPECT_EQ(count_of(scene, "#declare startgate = mesh2 {"), 1u);
    EXPECT_EQ(count_of(scene, "\tobject {\n"), (size_t)statues.count);
    EXPECT_EQ(scene.find("#declare billboards = union {\n}\n"), scene.find("#declare billboards"))
        << "without a GL context no texture has a name, so no billboard is written";

    // The ground spans the field's own heights, from the image written with it.
    float lo, hi;
    terrain_height_range(&terrain_record, &lo, &hi);
    // The image spans 0 to 1, which is scaled by hi - lo and raised by lo. With heights from -2 to
    // 10 the scale is 12 and the shift -2, so black lies at -2 and white at 10. The first scale
    // and translate mirror z within the unit square: 0.25 becomes 0.75.
    char ground[400];
    snprintf(ground, sizeof ground,
             "#declare ground = height_field {\n\tpng \"track_heights.png\"\n\tscale <1, 1, -1>\n"
             "\ttranslate <0, 0, 1>\n\tscale <1024.000000,%f,1024.000000>\n\ttranslate <0,%f,0>\n}\n",
             (double)(hi - lo), (double)lo);
    EXPECT_NE(scene.find(ground), std::string::npos) << scene.substr(scene.size() - 300);
    int32_t w = 0, h = 0;
    std::string image = home_track() + "/track_heights.png";
    // The pixels belong to the caller and are freed after the scan.
    uint16_t *grey = image_png_read_grey16(image.c_str(), &w, &h);
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(w, terrain_record.samples);
    EXPECT_EQ(h, terrain_record.samples);
    // Each starts at the opposite end of the range, so the first pixel replaces both.
    uint16_t low = 65535, high = 0;
    for (int32_t k = 0; k < w * h; k++) {
        low = grey[k] < low ? grey[k] : low;
        high = grey[k] > high ? grey[k] : high;
    }
    free(grey);
    // The darkest and brightest pixels must reach both ends, or the scale written in the scene
    // would not give the true heights.
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 65535);
}

TEST_F(SavedTrack, AnExportThatCannotWriteSaysSo)
{
    make_folders_unwritable();
    int mark = message_mark();
    EXPECT_EQ(editor_export_pov(), 0);
    EXPECT_EQ(Editor::status(), "No POV-Ray export: track.pov, track_heights.png");
    std::vector<std::string> said = messages_since(mark);
    // Asserted because back() on an empty vector is undefined.
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), Editor::status());
}

TEST(PovNames, AreMadeFromTheFileNamesOwnPart)
{
    const struct {
        // The "@" and the last extension are dropped, folders give way to one "_", and other signs
        // become "_": "@a/b/x-y.z.png" gives "_x_y_z". A leading digit gets a "_" before it, and
        // an empty name becomes "_" alone.
        const char *name, *id;
    } cases[] = {
        {"@trees/pine.km", "_pine"},   {"2tree.png", "_2tree"},     {"@rock.ppm", "rock"},
        {"@a/b/x-y.z.png", "_x_y_z"},  {"plain", "plain"},          {"@9", "_9"},
        {"@.km", "_"},
    };
    ScratchDir dir;
    for (const auto &c : cases) {
        std::string path = dir.file("name.txt");
        // Every case reopens the same file, and "wb" empties it, so no longer name from before
        // remains. It is closed before reading so that buffered text reaches the disk.
        Stream *out = file_open(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(editor_pov_name(out, c.name), 1);
        file_close(out);
        EXPECT_EQ(read_text_file(path), c.id) << c.name;
    }
}

} // namespace
