// Bike skins and the rider's pose: variant names, models found by skin with their fallbacks and
// warnings, refused skin names, and hands and feet kept on the bars and pegs by the posed joints.
#include "bike/bike_draw.h"
#include "bike/bike_skins.h"
#include "services/files/file_test.h"
#include "services/gfx/model.h"
#include "services/util/message.h"
#include "tests/bike/dynamics_world.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The bike definition shared by the skin and pose tests. Its own frame model is @av250_frame.km,
// so the file names written in the fixture below have to match it.
const char BIKE[] = "av250(2009)";

// Takes ownership of the string and frees it, so pass only heap strings. A null result becomes the
// text "(null)", which lets a refusal be compared like any other expected name.
std::string take(char *text)
{
    std::string s = text ? text : "(null)";
    free(text);
    return s;
}

TEST(BikeSkinNames, VariantAndSuffix)
{
    struct Case {
        const char *name, *skin, *suffix, *expected;
    };
    // The variant is the text between the two dashes in the skin's file name, put in front of the
    // model's extension: "red" from av250-red-2009 turns @av250_frame.km into @av250_frame-red.km.
    // The second row shows that the suffix argument replaces the name's own extension rather than
    // having to match it.
    const Case cases[] = {
        {"@av250_frame.km", "@skins/av250-red-2009.png", ".km", "@av250_frame-red.km"},
        {"@av250.png", "@av250-blue-x.png", ".foo", "@av250-blue.foo"},
        {"@av250_frame.km", "@av250-red.png", ".km", "(null)"},   // one "-" names no variant
        {"@av250_frame", "@av250-red-2.png", ".km", "(null)"},    // no extension
        {"@dir.x/frame", "@av250-red-2.png", ".km", "(null)"},    // the "." is in a folder
        {"@a.km", "@sk-ins/plain.png", ".km", "(null)"},          // "-" only before the last "/"
    };
    for (const Case &c : cases)
        EXPECT_EQ(take(bike_variant_model_name(c.name, c.skin, c.suffix)), c.expected)
            << c.name << " " << c.skin;
    // Here the old suffix must match the end of the name. With ".ppm" against a ".png" name the
    // result is null, not an unchanged copy.
    EXPECT_EQ(take(bike_path_with_suffix("@av250.png", ".png", "_norm.seq")), "@av250_norm.seq");
    EXPECT_EQ(take(bike_path_with_suffix("@av250.png", ".ppm", "_norm.seq")), "(null)");
}

// The log's counter keeps rising while its lines sit in a ring, hence the modulo. The result is
// complete only if at most MESSAGE_LOG_LINES messages were posted since start_count; beyond that,
// newer lines show up in place of the overwritten ones.
std::vector<std::string> messages_since(int32_t start_count)
{
    std::vector<std::string> out;
    for (int32_t i = start_count; i < message_log.next; i++)
        out.push_back(message_log.lines[i % MESSAGE_LOG_LINES]);
    return out;
}

// One triangle, enough to be a model.
void write_model(const std::string &path)
{
    const float p[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0}, n[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    const float uv[6] = {0, 0, 1, 0, 0, 1};
    const int32_t tri[3] = {0, 1, 2};
    KmPart part = {32, {1, 1, 1, 1}, 3, 1, p, n, uv, nullptr, tri};
    // The skins folder does not exist until the first model is written into it.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // A failed ASSERT leaves just this helper; SetUp carries on with its next file.
    ASSERT_EQ(model_write_km(path.c_str(), &part, 1, 0), 1);
}

class BikeSkins : public ::testing::Test {
protected:
    DynamicsWorld w;
    void SetUp() override
    {
        // The red frame exists only under skins/ and there is no swingarm at all, so the tests can
        // tell a find in the skin's folder from a failed load.
        std::string data = w.folder + "/data/";
        write_model(data + "av250_frame.km");
        write_model(data + "skins/av250_frame-red.km");
        write_model(data + "rider_body.km");
        // Holds model data despite its name. The file has to be there for the skin to be accepted:
        // a well-formed name without a file, such as @nowhere-red-1.png, counts as no skin.
        write_model(data + "skins/av250-red-2009.png");
        file_layer_reset();
    }
};

TEST_F(BikeSkins, ModelsBySkinWithFolderAndWarnings)
{
    int32_t start = message_log.next;
    Model *m = bike_load_model("@av250_frame.km", "@skins/av250-red-2009.png", 1);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(model_name(m), "@skins/av250_frame-red.km") << "found in the skin's folder";
    EXPECT_TRUE(messages_since(start).empty());

    // This skin has no folder, so one path is tried and the warning names one. A missing variant
    // gives null even though the plain frame model exists; falling back is left to the caller.
    EXPECT_EQ(bike_load_model("@av250_frame.km", "@av250-red-2009.png", 1), nullptr);
    EXPECT_EQ(bike_load_model("@av250_swingarm.km", "@skins/av250-red-2009.png", 1), nullptr);
    EXPECT_EQ(bike_load_model("@av250_swingarm.km", nullptr, 1), nullptr);
    // The last argument switches the warning: this load fails just like the one before it but
    // posts nothing, so four failures leave three messages.
    EXPECT_EQ(bike_load_model("@av250_swingarm.km", nullptr, 0), nullptr);
    EXPECT_EQ(messages_since(start),
              (std::vector<std::string>{
                  "Warning: Can't load @av250_frame-red.km",
                  "Warning: Can't load @av250_swingarm-red.km or @skins/av250_swingarm-red.km",
                  "Warning: Can't load @av250_swingarm.km"}));
    // No dash in the skin means no variant, so the plain model is loaded.
    m = bike_load_model("@av250_frame.km", "@plain.png", 1);
    ASSERT_NE(m, nullptr);
    EXPECT_STREQ(model_name(m), "@av250_frame.km");
}

TEST_F(BikeSkins, BikeFallsBackToItsOwnSkinAndRefusesUnknownNames)
{
    // Without a GL context no skin texture loads, so every group falls back to the
    // definition's own models, whatever skin was asked for.
    const char *skins[] = {"@skins/av250-red-2009.png", "@../skins/av250-red-2009.png",
                           "skins/av250-red-2009.png", "@nowhere-red-1.png", nullptr};
    for (const char *skin : skins) {
        // Taken anew for each skin, so the counts below cover one bike_create call.
        int32_t start = message_log.next;
        Bike *b = bike_create(BIKE, 0, "7", skin, skin, skin, skin);
        ASSERT_NE(b, nullptr);
        w.bikes.push_back(b);
        ASSERT_NE(b->frame_model, nullptr);
        EXPECT_STREQ(model_name(b->frame_model), "@av250_frame.km");
        ASSERT_NE(b->body_model, nullptr);
        EXPECT_STREQ(model_name(b->body_model), "@rider_body.km");
        EXPECT_EQ(b->swingarm_model, nullptr);
        EXPECT_EQ(b->bike_texture, 0u);
        std::vector<std::string> posted = messages_since(start);
        auto count = [&](const std::string &line) {
            int n = 0;
            for (const std::string &p : posted)
                n += p == line;
            return n;
        };
        // Only the accepted skin tries its variants first; the others count as no skin, load
        // the plain models and then again as the fallback.
        int variant = skin == skins[0];
        const char *label = skin ? skin : "null";
        // The accepted skin fails first under the -red name and then once under the plain name in
        // the fallback, giving 1. A refused or null skin fails under the plain name both times,
        // giving 2.
        EXPECT_EQ(count("Warning: Can't load @av250_swingarm.km"), 2 - variant) << label;
        EXPECT_EQ(count("Warning: Can't load @av250_swingarm-red.km or "
                        "@skins/av250_swingarm-red.km"),
                  variant)
            << label;
        EXPECT_EQ(count("Warning: Can't load @rider_plate.km"), 0) << "never warned about";
        EXPECT_EQ(count("Warning: Can't load @rider_body_fp.km"), 0) << "never warned about";
        EXPECT_EQ(count("Warning: Can't load @rider_head.km"), 2 - variant) << label;
    }
}

float distance(const float a[3], const float b[3])
{
    return sqrtf((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                 (a[2] - b[2]) * (a[2] - b[2]));
}

// Where a rest point bound to joint i goes in the skinned draw.
void posed_point(const float rest_point[3], const float rest_joint[3], const float joint[3],
                 const float r[9], float out[3])
{
    // The offset from the joint at rest is turned by r and added to the posed joint. r is stored
    // column by column: r[0] to r[2] is where the x axis goes, so an offset of (-forearm, 0, 0)
    // lands at the joint minus forearm times that triple.
    float d[3] = {rest_point[0] - rest_joint[0], rest_point[1] - rest_joint[1],
                  rest_point[2] - rest_joint[2]};
    for (int k = 0; k < 3; k++)
        out[k] = joint[k] + r[k] * d[0] + r[3 + k] * d[1] + r[6 + k] * d[2];
}

void body_world(dBodyID body, const float p[3], float out[3])
{
    dVector3 v;
    dBodyGetRelPointPos(body, p[0], p[1], p[2], v);
    for (int k = 0; k < 3; k++)
        out[k] = (float)v[k];
}

TEST(RiderPose, HandsAndFeetStayOnBarsAndPegsAsTheSuspensionMoves)
{
    DynamicsWorld w;
    w.ground([](float, float) { return 0.0f; });
    Bike *b = w.add_bike(BIKE, 100, 100);
    const BikeDef *d = &b->def;
    // Rest joints come in pairs, side 0 then side 1: 0 and 1 are the elbows, 2 and 3 the upper
    // arms, 4 and 5 the knees, 6 and 7 the thighs. The joints and rotations filled in below use
    // the same indices.
    const float(*rest)[3] = d->rider_points;
    // The rest hands and feet of the model: the forearms and shins straight on from the T-pose.
    const float hand_rest[2][3] = {{rest[0][0] - d->forearm, rest[0][1], rest[0][2]},
                                   {rest[1][0] + d->forearm, rest[1][1], rest[1][2]}};
    const float foot_rest[2][3] = {{rest[4][0], rest[4][1] - d->shin, rest[4][2]},
                                   {rest[5][0], rest[5][1] - d->shin, rest[5][2]}};
    int reached = 0;
    for (int step = 0; step < 6; step++) {
        // Drop the bike onto its suspension and let it bounce, and steer and throttle too.
        b->steer = step % 2 ? 0.6f : -0.6f;
        b->throttle = step / 5.0f;
        w.tick(20);
        float joints[9][3], rotations[9][9];
        // Both calls write into the same uninitialised arrays, so both must run before entries 0
        // to 7 are read.
        bike_pose_arms(b, joints, rotations);
        bike_pose_legs(b, joints, rotations);
        for (int side = 0; side < 2; side++) {
            float grip[3], peg[3], hand[3], foot[3], elbow[3], knee[3];
            // The grips belong to the upper fork and move with the steering, while the shoulders
            // further down are fixed to the rider's body.
            body_world(b->bodies[BODY_FORK_UPPER], d->grips[side], grip);
            float pegs[2][3];
            bike_foot_points(b, pegs[0], nullptr, pegs[1], nullptr);
            memcpy(peg, pegs[side], sizeof peg);
            posed_point(hand_rest[side], rest[side], joints[side], rotations[side], hand);
            posed_point(foot_rest[side], rest[4 + side], joints[4 + side], rotations[4 + side],
                        foot);
            // The upper limbs carry their elbow and knee to where the lower limbs start.
            posed_point(rest[side], rest[2 + side], joints[2 + side], rotations[2 + side], elbow);
            posed_point(rest[4 + side], rest[6 + side], joints[6 + side], rotations[6 + side],
                        knee);
            float shoulder[3];
            body_world(b->bodies[BODY_RIDER], d->shoulders[side], shoulder);
            // A grip at nearly full arm's length or beyond may not be met by the hand, as the
            // solver keeps the limb slightly bent. The 5% margin leaves those samples out; the
            // feet are checked every time.
            bool reachable = distance(shoulder, grip) < 0.95f * (d->upper_arm + d->forearm);
            if (reachable) {
                reached++;
                EXPECT_LT(distance(hand, grip), 0.01f) << "step " << step << " side " << side;
            }
            EXPECT_LT(distance(foot, peg), 0.01f) << "step " << step << " side " << side;
            // Catches a gap in the limb: the end of the upper bone, posed by its own rotation,
            // must meet the start of the lower one.
            EXPECT_LT(distance(elbow, joints[side]), 0.01f);
            EXPECT_LT(distance(knee, joints[4 + side]), 0.01f);
        }
    }
    // Without this the hand check could be skipped on every step and the test would still pass.
    EXPECT_GT(reached, 0) << "the grips were never within reach";
}

TEST(RiderPose, HeadLooksAheadUprightOnAStandingBike)
{
    DynamicsWorld w;
    w.ground([](float, float) { return 0.0f; });
    Bike *b = w.add_bike(BIKE, 100, 100); // faces +x
    float head[3], o[9], expected[3];
    bike_head_frame(b, head, o);
    body_world(b->bodies[BODY_RIDER], b->def.head_point, expected);
    EXPECT_LT(distance(head, expected), 1e-4f);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            // Dot product of columns i and j, which must be 1 for a column with itself and 0
            // otherwise: the axes are unit length and square to each other.
            float d = o[i] * o[j] + o[3 + i] * o[3 + j] + o[6 + i] * o[6 + j];
            EXPECT_NEAR(d, i == j ? 1.0f : 0.0f, 1e-4f) << "axes " << i << " " << j;
        }
    // o[2] is the world x part of the head's third axis. The bike faces +x, so a value below -0.5
    // means +z points backwards and the head looks along its own -z.
    EXPECT_LT(o[2], -0.5f) << "looks along -z, forward";
    EXPECT_GT(o[4], 0.5f) << "up stays up";
}

TEST(RiderPose, TwoBoneSolverStaysFiniteAndBent)
{
    const float root[3] = {0, 0, 0}, hint[3] = {0, 0, 1};
    struct Case {
        float target[3], a, b;
    };
    // Inputs that could lead to a division by zero or the root of a negative number. The first
    // target is 10 away with 2.05 of bone; the fourth is 0.01 away while bones of 1 and 0.2 cannot
    // fold closer than 0.8.
    const Case cases[] = {
        {{10, 0, 0}, 0.9f, 1.15f}, // out of reach: slightly bent
        {{0, 0, 0}, 0.9f, 1.15f},  // target on the root
        {{1, 0, 0}, 0, 0},         // no limb at all
        {{0.01f, 0, 0}, 1, 0.2f},  // closer than the bones can fold
        {{1, 0, 0}, 1, 1},
    };
    for (const Case &c : cases) {
        float j[3];
        bike_ik_two_bone(j, root, c.a, c.target, c.b, hint);
        for (float v : j)
            EXPECT_TRUE(isfinite(v));
    }
    float j[3];
    // Solves the unreachable case again for its values: the first bone keeps its length of 0.9
    // instead of stretching, and since root and target both lie on the x axis, any z in the joint
    // comes from the hint.
    bike_ik_two_bone(j, root, 0.9f, cases[0].target, 1.15f, hint);
    EXPECT_NEAR(distance(j, root), 0.9f, 1e-4f);
    EXPECT_GT(j[2], 0.1f) << "bent toward the hint";
}

} // namespace
