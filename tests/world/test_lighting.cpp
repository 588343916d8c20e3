// The "lighting" and "flaggers" files: what each kind of line does, the lines that end a read,
// and the defaults a track without the file keeps.
#include "world/lighting.h"

#include "tests/support/test_files.h"
#include "tests/world/track_fixtures.h"
#include "tests/world/world_fixtures.h"
#include "world/timing_gates.h"
#include "world/track_loader.h"

#include <gtest/gtest.h>

#include <functional>
#include <math.h>
#include <string>
#include <vector>

namespace {

// Casts the untyped array without checking the index, so a test asserts lens_flares.count before
// it calls this.
const LensFlare &flare(int i)
{
    return ((const LensFlare *)lens_flares.items)[i];
}

// Compares to within a few float steps rather than exactly, so a normalised vector may differ in
// its last bits. A mismatch does not stop the test.
void expect_vector(const float *v, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(v[0], x);
    EXPECT_FLOAT_EQ(v[1], y);
    EXPECT_FLOAT_EQ(v[2], z);
}

std::string repeat(const std::string &line, int times)
{
    std::string text;
    for (int i = 0; i < times; i++)
        text += line;
    return text;
}

// The cases run one after another on the same globals, so each one also shows that a load starts
// again from the defaults and not from what the case before it left.
TEST(Lighting, EachKindOfLineAndWhatEndsTheRead)
{
    // The default sun vector is (1, 1, 1); normalised, each part is 1 / sqrt(3), about 0.577.
    const float third = 1 / sqrtf(3);
    struct Case {
        const char *what;
        std::string text;
        std::vector<std::string> messages;
        // Run after the load. The lambdas that compare with the default direction capture third by
        // reference, so they must not outlive this test.
        std::function<void()> check;
    } cases[] = {
        {"CR LF line ends and blank lines",
         "\r\n  \t \nsun_vector [ 0 2 0 ]\r\n\r\n\tsun_color   [ 0.5 0.25 1 ] \r\n"
         "fog [ 0.5 0.6 0.7 ] 0.01\r\n",
         {},
         [] {
             // The file gives (0, 2, 0); the loader scales it to unit length.
             expect_vector(lighting.sun_vector, 0, 1, 0);
             expect_vector(lighting.sun_color, 0.5f, 0.25f, 1);
             expect_vector(fog_colour, 0.5f, 0.6f, 0.7f);
             EXPECT_FLOAT_EQ(fog_density, 0.01f);
         }},
        {"a zero sun vector keeps the default's direction",
         "sun_vector [ 0 0 0 ]\n",
         {},
         [&] { expect_vector(lighting.sun_vector, third, third, third); }},
        {"an unknown keyword keeps what came before it",
         "ambient [ 0.1 0.2 0.3 ]\nfog [ 0.2 0.2 0.2 ] 0.5\nshiny 1\nsun_color [ 0 0 0 ]\n",
         {"Error reading lighting: Unknown identifier 'shiny'\n"},
         [&] {
             expect_vector(lighting.ambient, 0.1f, 0.2f, 0.3f);
             // The sun_color line stands after the unknown word, so its zeros are not read and the
             // default of 1 stays.
             expect_vector(lighting.sun_color, 1, 1, 1);
             expect_vector(lighting.sun_vector, third, third, third);
             expect_vector(lighting.global_ambient, 0.2f, 0.2f, 0.2f);
             EXPECT_FLOAT_EQ(fog_density, 0.5f);
         }},
        {"a fog line needs all four numbers", "fog [ 0.3 0.3 ] 0.2\n", {},
         [] { EXPECT_EQ(fog_density, 0); }},
        {"flares take the elements before their line, at most eight",
         repeat("flare_element [ 0.1 -0.5 ] [ 0.2 0.3 0.4 ] 0.25 @glow.png\n", 9) +
             "flare_point [ 10 20 30 ]\n"
             "flare_element [ 0 1 ] [ 1 1 1 ] 2 @ring.png\n"
             "flare_element [ 0 1 ] [ 1 1 ] 2 @broken.png\n"
             "flare_vector [ 0 1 0 ]\n"
             "flare_element [ 0 1 ] [ 1 1 1 ] 3 @after.png\n",
         {},
         [] {
             // Two lines make a flare, flare_point and flare_vector. The line for @after.png
             // follows the last of them and so belongs to no flare.
             ASSERT_EQ(lens_flares.count, 2);
             const LensFlare &a = flare(0), &b = flare(1);
             // Nine elements stand before flare_point. The ninth is dropped rather than carried
             // over, for the next flare has only its own ring element.
             EXPECT_EQ(a.element_count, 8);
             EXPECT_EQ(a.directional, 0);
             expect_vector(a.position, 10, 20, 30);
             EXPECT_FLOAT_EQ(a.offset[7][1], -0.5f);
             expect_vector(a.colour[7], 0.2f, 0.3f, 0.4f);
             EXPECT_FLOAT_EQ(a.size[7], 0.25f);
             // The @broken.png line has two colour numbers instead of three. It adds no element
             // and does not end the read, since the flare_vector after it still counts.
             EXPECT_EQ(b.element_count, 1);
             EXPECT_EQ(b.directional, 1);
             EXPECT_FLOAT_EQ(b.size[0], 2);
             expect_vector(b.colour[1], 1, 1, 1); // unused elements keep their defaults
             EXPECT_FLOAT_EQ(b.size[1], 1);
             EXPECT_EQ(b.visibility, 0);
         }},
    };
    ScratchDir dir;
    TrackArrays arrays;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_text_file(dir.file("lighting"), c.text);
        // The short fog line expects 0, so this value shows whether the load itself sets the
        // density back.
        fog_density = 7; // from an earlier track
        // Taken just before the load, so that only this load's messages are compared.
        int mark = message_mark();
        lighting_load(dir.file("lighting").c_str());
        EXPECT_EQ(messages_since(mark), c.messages);
        c.check();
    }
}

TEST(Lighting, ATrackWithoutTheFileKeepsTheDefaults)
{
    TrackArrays arrays;
    ScratchDir dir;
    // The first load changes the sun and adds a flare, so that the second has something to clear.
    write_text_file(dir.file("lighting"), "sun_vector [ 1 0 0 ]\nflare_vector [ 1 0 0 ]\n");
    lighting_load(dir.file("lighting").c_str());
    ASSERT_EQ(lens_flares.count, 1);
    lighting_load(dir.file("none").c_str());
    expect_vector(lighting.sun_vector, 1, 1, 1); // not normalised: nothing was read
    expect_vector(lighting.global_ambient, 0.2f, 0.2f, 0.2f);
    EXPECT_EQ(lens_flares.count, 0);
    // An empty list still has its storage.
    EXPECT_NE(lens_flares.items, nullptr);
    EXPECT_EQ(fog_density, 0);
    for (TextureId id : sky_textures)
        EXPECT_EQ(id, 0u);
}

// Billboards are numbered in file order: start flagger 0, lap flagger 1, then one for each section
// flagger.
TEST(Flaggers, ReadInOrderWithCheckpointsClampedToTheGates)
{
    // Point A, point B, height, aspect and walk duration, then five names. The names may be spread
    // over several lines.
    const std::string start = "[ 10 1 20 ] [ 30 1 40 ] 6 0.5 2.5 @s1.png @s2.png\n"
                              "@s3.png @s4.png\n@s5.png\n";
    // One point, height, aspect and four names.
    const std::string lap = "[ 50 0 60 ] 5 0.6 @l1.png @l2.png @l3.png @l4.png\n";
    struct Case {
        const char *what;
        std::string text;
        int billboards, sections;
        bool start, lap;
    } cases[] = {
        {"every flagger", start + lap + "[ 1 0 2 ] 4 0.5 300 -7 3 -1 @n.png @a.png\n"
                                        "[ 3 0 4 ] 4 0.5 0 1 2 19\n@n.png\n@a.png\n[ broken",
         4, 2, true, true},
        {"the first line does not scan", "[ 10 1 ] [ 30 1 40 ] 6 0.5 2.5 @a @b @c @d @e\n" + lap,
         0, 0, false, false},
        {"the start flagger's names run out", "[ 10 1 20 ] [ 30 1 40 ] 6 0.5 2.5 @a @b\n", 0, 0,
         false, false},
        {"the lap flagger's line is short", start + "[ 50 0 60 ] 5 0.6 @l1.png @l2.png\n", 1, 0,
         true, false},
    };
    ScratchDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, since the counts and indices below start from zero.
        TrackArrays arrays;
        timing_gate_count = 20; // the flaggers' checkpoints are checked against the gates
        write_text_file(dir.file("flaggers"), c.text);
        flaggers_load(dir.file("flaggers").c_str());
        // Set back because the count is a global and no gates were made to go with it.
        timing_gate_count = 0;
        EXPECT_EQ(billboards.count, c.billboards);
        EXPECT_EQ(section_flaggers.count, c.sections);
        // An index into billboards, or -1 when the flagger was not read completely.
        EXPECT_EQ(start_flagger.billboard, c.start ? 0 : -1);
        EXPECT_EQ(lap_flagger.billboard, c.lap ? 1 : -1);
        // 1 is the default. It also stays when the line scans but the names run out, so the 2.5 is
        // not stored before the whole flagger has been read.
        EXPECT_EQ(start_flagger.walk_duration, c.start ? 2.5f : 1);
        if (c.start) {
            const Billboard &b = ((const Billboard *)billboards.items)[0];
            EXPECT_EQ(b.x, 10);
            EXPECT_EQ(b.y, 1) << "A's height above the ground, no ground loaded";
            EXPECT_EQ(b.z, 20);
            EXPECT_EQ(b.height, 6);
            EXPECT_EQ(b.aspect, 0.5f);
            EXPECT_STREQ(b.texture_file, "@s1.png");
            expect_vector(start_flagger.point_b, 30, 1, 40);
        }
        // Only the first case reads section flaggers; its last line, "[ broken", ends the list
        // without adding a third.
        if (c.sections == 2) {
            const SectionFlagger *s = (const SectionFlagger *)section_flaggers.items;
            // With 20 gates the last index is 19, so 300 becomes 19 and -7 becomes -1, while 3 and
            // -1 pass unchanged.
            EXPECT_EQ(s[0].gates[0], 19);
            EXPECT_EQ(s[0].gates[1], -1);
            EXPECT_EQ(s[0].gates[2], 3);
            EXPECT_EQ(s[0].gates[3], -1);
            EXPECT_EQ(s[1].gates[3], 19);
            EXPECT_EQ(s[1].billboard, 3);
            EXPECT_STREQ(((const Billboard *)billboards.items)[3].texture_file, "@n.png");
        }
    }
}

} // namespace
