// Tile descriptions: "tileinfo" and "texturelist" into the tile tables, their warnings, and the
// tile codes of transition names.
#include "world/terrain.h"

#include "services/files/file_layer.h"
#include "tests/support/test_files.h"
#include "tests/world/world_fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// This is 2 to the power -20, the smallest key a curve point can take. A key of 0 marks the end of
// a curve, so a point given with key 0 is raised to this value to stay part of it.
const float key_min = 9.5367431640625e-7f;

// Parses text as a "tileinfo" (or "texturelist") into the terrain record.
int parse(const std::string &text, int (*reader)(Terrain *, Stream *) = terrain_load_tileinfo)
{
    // The text goes through a real file because the readers take a Stream. The reader is a
    // parameter so both formats share this path, and its result is passed back for the caller to
    // check.
    ScratchDir dir;
    std::string path = dir.file("tiles");
    write_text_file(path, text);
    Stream *s = file_open(path.c_str(), "rb");
    // An EXPECT is used here because the ASSERT macros return without a value and so cannot stand
    // in a function that returns int.
    EXPECT_NE(s, nullptr);
    int result = reader(&terrain_record, s);
    file_close(s);
    return result;
}

// Lines gather settings for a tile until "addtile" closes it, and the next tile starts again from
// the defaults. The text also mixes in carriage returns, leading blanks, a line of only a tab and
// an extra word after "addtile", none of which may cause a warning.
TEST(TileInfo, TwoTilesWithCurvesAndRoost)
{
    Terrain *t = &terrain_record;
    int mark = message_mark();
    ASSERT_EQ(parse("  texture @grass.png\r\n"
                    "friction 0.9 40\n"
                    "friction 1.1 10\n"
                    "friction -1 0\n"
                    "roll_resist 5 15 1\n"
                    "\t\n"
                    "addtile ignored\n"
                    "texture @tracks/x/mud.png\n"
                    "roll_resist 7 -3 30\n"
                    "roll_resist 6 9 20\n"
                    "roost count=20 size=0.3 r=90 g=70 b=50 \"texture=@my roost.png\"\n"
                    "roost splash=1 fade_a=-256 fade_r=-100 r=300 drag=1000 dig=\n"
                    "roost splash=0 drag=-5 bogus=1 fast_speed=x\n"
                    "addtile\n"
                    "addtile\n"
                    "texture @left/over.png\n"),
              1);
    // Three "addtile" lines close three tiles: the first two with settings and the third with
    // none.
    EXPECT_EQ(t->tile_count, 3);
    // Warnings come in the order of the text. An empty value and a value that is not a number are
    // both bad, while an unknown name is quoted together with its value.
    std::vector<std::string> expected = {"tileinfo warning: bad dig\n",
                                         "tileinfo warning: unknown roost parameter 'bogus=1'\n",
                                         "tileinfo warning: bad fast_speed\n"};
    EXPECT_EQ(messages_since(mark), expected);

    // Friction points sorted by key, clamped, the rest ending the curve.
    EXPECT_EQ(t->tile_friction[0][0], 0.0f);
    // The line "friction -1 0" has both numbers clamped: the value to 0 and the key to the
    // smallest one. It was written last but sorts first.
    EXPECT_EQ(t->tile_friction_key[0][0], key_min);
    EXPECT_FLOAT_EQ(t->tile_friction[0][1], 1.1f);
    EXPECT_EQ(t->tile_friction_key[0][1], 10.0f);
    EXPECT_FLOAT_EQ(t->tile_friction[0][2], 0.9f);
    EXPECT_EQ(t->tile_friction_key[0][2], 40.0f);
    EXPECT_EQ(t->tile_friction_key[0][3], 0.0f);
    EXPECT_EQ(t->tile_friction[0][3], 1.0f);
    EXPECT_EQ(t->tile_roll_key[0][0], 1.0f);
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(t->tile_roost[0][k].mode, 0) << "no roost line: no roost";

    // The second tile: no friction line gives the single point (1, key 1).
    EXPECT_EQ(t->tile_friction[1][0], 1.0f);
    EXPECT_EQ(t->tile_friction_key[1][0], 1.0f);
    EXPECT_EQ(t->tile_friction_key[1][1], 0.0f);
    // The points were written with keys 30 and then 20, so sorting puts "6 9 20" ahead of "7 -3
    // 30".
    EXPECT_EQ(t->tile_roll[1][0][0], 6.0f);
    EXPECT_EQ(t->tile_roll[1][0][1], 9.0f);
    EXPECT_EQ(t->tile_roll_key[1][0], 20.0f);
    EXPECT_EQ(t->tile_roll[1][1][1], 0.0f) << "negative b clamped";
    EXPECT_EQ(t->tile_roll_key[1][1], 30.0f);
    // Entries past the last point hold the default pair 5 and 15.
    EXPECT_EQ(t->tile_roll[1][2][0], 5.0f);
    EXPECT_EQ(t->tile_roll[1][2][1], 15.0f);

    // Roost lines fill the tile's slots in the order they are written.
    const RoostType &a = t->tile_roost[1][0], &b = t->tile_roost[1][1], &c = t->tile_roost[1][2];
    EXPECT_EQ(a.mode, 1);
    EXPECT_EQ(a.count, 20.0f);
    EXPECT_FLOAT_EQ(a.size, 0.3f);
    EXPECT_EQ(a.r, 90);
    EXPECT_EQ(a.g, 70);
    EXPECT_EQ(a.b, 50);
    // Values from here to the angle were not given on the first roost line, so they show the
    // defaults.
    EXPECT_EQ(a.a, 255);
    EXPECT_EQ(a.fade_a, -2);
    EXPECT_EQ(a.dig, 1.0f);
    EXPECT_EQ(a.drag, 0.5f);
    EXPECT_FLOAT_EQ(a.slow_angle, 1.5707964f);
    EXPECT_EQ(b.mode, 2);
    // A second has 128 ticks, so -256 / 128 = -2, and -100 / 128 = -0.78 is cut to 0.
    EXPECT_EQ(b.fade_a, -2) << "-256 per second is -2 per tick";
    EXPECT_EQ(b.fade_r, 0) << "-100 per second truncates to 0 per tick";
    EXPECT_EQ(b.r, 44) << "the low byte of 300";
    EXPECT_EQ(b.drag, 128.0f) << "drag that would speed particles up is cut";
    EXPECT_EQ(b.dig, 0.0f) << "a bad value still takes 0";
    EXPECT_EQ(c.mode, 1) << "splash=0 keeps it roost";
    // Drag is held between 0 and 128: the -5 of this line becomes 0, as the 1000 of the line
    // before became 128.
    EXPECT_EQ(c.drag, 0.0f);
    EXPECT_EQ(c.fast_speed, 0.0f);
    EXPECT_EQ(t->tile_roost[1][3].mode, 0);
    EXPECT_EQ(t->tile_count, 3) << "the lines after the last addtile describe nothing";
}

TEST(TileInfo, WarningsGoOnParsing)
{
    // A tile has room for four roost types, so the fifth line, the one with count=9, is the one
    // refused.
    std::string text = "frobnicate 3\nroost count=1\nroost\nroost\nroost\nroost count=9\n";
    for (int k = 0; k < 9; k++)
        text += "friction 1 " + std::to_string(k + 1) + "\n";
    // The friction curve is already full here, so these two malformed lines are reported as too
    // many and not as bad. The short roll_resist line comes while that curve still has room, and
    // so is reported as bad.
    text += "friction 1\nfriction 1 nan\nroll_resist 1 2\n";
    // All nine points share the key 3. Equal keys are accepted, and only the ninth point is
    // refused, for lack of room.
    for (int k = 0; k < 9; k++)
        text += "roll_resist 1 2 3\n";
    text += "addtile\n";
    int mark = message_mark();
    ASSERT_EQ(parse(text), 1);
    std::vector<std::string> expected = {
        "tileinfo warning: Unknown identifier 'frobnicate'\n",
        "tileinfo warning: too many roost types\n",
        "tileinfo warning: too many friction points\n",
        "tileinfo warning: too many friction points\n",
        "tileinfo warning: too many friction points\n",
        "tileinfo warning: bad roll_resist parameters\n",
        "tileinfo warning: too many roll_resist points\n",
    };
    EXPECT_EQ(messages_since(mark), expected);
    // Eight points fit, so the last one kept has key 8 and the ninth is dropped.
    EXPECT_EQ(terrain_record.tile_friction_key[0][7], 8.0f);
    EXPECT_EQ(terrain_record.tile_roost[0][3].mode, 1);
    EXPECT_EQ(terrain_record.tile_roost[0][0].count, 1.0f);

    mark = message_mark();
    EXPECT_EQ(parse("friction 1\nfriction x y\naddtile\n"), 1);
    expected = {"tileinfo warning: bad friction parameters\n",
                "tileinfo warning: bad friction parameters\n"};
    EXPECT_EQ(messages_since(mark), expected);
    // With no point added, the curve falls back to the default single point at key 1.
    EXPECT_EQ(terrain_record.tile_friction_key[0][0], 1.0f) << "bad lines add no point";
}

// Reading ends once the table is full: 300 tiles are asked for, and the unknown word after them is
// never reached, so it gives no warning.
TEST(TileInfo, StopsAtTheTileLimit)
{
    std::string text;
    for (int k = 0; k < 300; k++)
        text += "addtile\n";
    text += "unknown_after_the_limit\n";
    int mark = message_mark();
    ASSERT_EQ(parse(text), 1);
    EXPECT_EQ(terrain_record.tile_count, TERRAIN_MAX_TILES);
    EXPECT_TRUE(messages_since(mark).empty());
    EXPECT_EQ(terrain_record.tile_codes[255], 255 << 16 | 255 << 8) << "nameless tiles are plain";
}

TEST(TileInfo, TexturelistLines)
{
    Terrain *t = &terrain_record;
    // Each line that is not blank makes a tile at once, with no "addtile". Three leading numbers
    // are the friction and the two rolling values, and the rest of the line is the name.
    ASSERT_EQ(parse("a.png\r\n"
                    "\n"
                    "   0.7 4 9   b.png\n"
                    "2 3 a-b-0011.png\n"
                    "dir/a-b-0111",
                    terrain_load_texturelist),
              1);
    EXPECT_EQ(t->tile_count, 4);
    EXPECT_EQ(t->tile_friction[0][0], 1.0f);
    EXPECT_EQ(t->tile_roll[0][0][1], 15.0f);
    // The one friction number is copied into every entry of the row, though only the first has a
    // key; the rolling pair below is spread the same way.
    EXPECT_FLOAT_EQ(t->tile_friction[1][5], 0.7f);
    EXPECT_EQ(t->tile_friction_key[1][0], 1.0f);
    EXPECT_EQ(t->tile_friction_key[1][1], 0.0f);
    EXPECT_EQ(t->tile_roll[1][7][0], 4.0f);
    EXPECT_EQ(t->tile_roll[1][7][1], 9.0f);
    // A tile from a texture list gets one default roost type, unlike a "tileinfo" tile without a
    // roost line, which gets none.
    EXPECT_EQ(t->tile_roost[1][0].mode, 1);
    EXPECT_EQ(t->tile_roost[1][1].mode, 0);
    // Fewer than three numbers: defaults, and the whole line is the name.
    EXPECT_EQ(t->tile_friction[2][0], 1.0f);
    EXPECT_EQ(t->tile_codes[0], 0);
    // A plain tile's code holds its own index in both upper fields and 0 in the low byte.
    EXPECT_EQ(t->tile_codes[1], 1 << 16 | 1 << 8);
    EXPECT_EQ(t->tile_codes[2], 2 << 16 | 2 << 8) << "'2 3 a-b-0011.png' has no tile prefix";
    EXPECT_EQ(t->tile_codes[3], 0 << 16 | 1 << 8 | 7) << "the last line keeps its last character";
}

// A code packs the first tile's index above bit 16, the second's above bit 8 and the four corner
// digits in the low bits. The leftmost digit is the highest, so 0011 is 3 and 1000 is 8.
struct CodeCase {
    const char *name;
    int code;
};

TEST(TileCode, FromTheFileName)
{
    // The position in this list is the tile index: "a" is 0, "grass" 2, "b" 3 and "dirt" 4. The
    // null entry is a tile without a name, which the search must pass over.
    const char *names[] = {"a.png", nullptr, "grass.png", "b", "dirt.png", "grass-dirt-0011.png"};
    // The result is -1 when the name has no first tile that can be found. When only the second is
    // missing, its -1 shifted up by 8 bits gives -256. Digits that are absent or malformed leave
    // the low byte 0, and an "alt2" ending refers to the first tile twice.
    const CodeCase cases[] = {
        {"grass.png", -1},
        {"grass-alt2.png", 2 << 16 | 2 << 8},
        {"grass-dirt-0011.png", 2 << 16 | 4 << 8 | 3},
        {"grass-dirt-1000.png", 2 << 16 | 4 << 8 | 8},
        {"a-b-01x0.png", 0 << 16 | 3 << 8},
        {"a-b-01", 0 << 16 | 3 << 8},
        {"a-b", 0 << 16 | 3 << 8},
        {"a-zz-0011.png", -256},
        {"a-alt.png", -256},
        {"zz-dirt-0011.png", -1},
        {"b-a-1111", -1} /* "b" has no '.' after its name */,
        {"-a-0001", -1},
        {"dirt-grass-1111.png", 4 << 16 | 2 << 8 | 15},
    };
    for (const CodeCase &c : cases)
        EXPECT_EQ(terrain_tile_code(c.name, names, 6), c.code) << c.name;
}

} // namespace
