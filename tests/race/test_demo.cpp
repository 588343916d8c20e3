// Demos: a ride recorded headless plays back pose for pose, seeking lands on its ticks and cuts
// the timing back, older version-4 demos play, malformed demos are refused, "namedemo" renames
// without overwriting, the time trial's lap files, and online recording from the history.
#include "bike/bike_controls.h"
#include "bike/bike_state.h"
#include "net/net_client.h"
#include "race/demo.h"
#include "race/race_start.h"
#include "race/snapshot.h"
#include "race/standings.h"
#include "services/files/file_layer.h"
#include "services/util/memory.h"
#include "tests/bike/dynamics_world.h"
#include "tests/support/test_files.h"
#include "world/terrain.h"
#include "world/track_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <math.h>
#include <zlib.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

const char BIKE[] = "av250(2009)";
const char TRACK[] = "flatland";
// Must stay above 267: the seek test goes to tick 266 and then reads the frame after it.
const int RIDE_TICKS = 300;

std::string read_bytes(const std::string &path)
{
    return read_text_file(path); // byte for byte
}

// Creates the parent folders first, since several tests place a demo before any recording has run.
void write_bytes(const std::string &path, const std::string &bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    write_text_file(path, bytes);
}

struct Pose {
    double frame[3], rider[3];
};

// Copies the coordinates out, because ODE hands back a pointer into the live body, whose values
// change with the next tick.
Pose pose_of(const Bike *bike)
{
    Pose p;
    const dReal *f = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    const dReal *r = dBodyGetPosition(bike->bodies[BODY_RIDER]);
    for (int k = 0; k < 3; k++) {
        p.frame[k] = f[k];
        p.rider[k] = r[k];
    }
    return p;
}

// The largest difference on any single axis of either body, not a straight-line distance: offsets
// of 3 and 4 on two axes give 4, not 5.
double gap(const Pose &a, const Pose &b)
{
    double worst = 0;
    for (int k = 0; k < 3; k++)
        worst = fmax(worst, fmax(fabs(a.frame[k] - b.frame[k]), fabs(a.rider[k] - b.rider[k])));
    return worst;
}

// A flat field known to the track list as "flatland", the home folder in the scratch folder.
class Demo : public ::testing::Test {
protected:
    void SetUp() override
    {
        world.ground([](float, float) { return 10.0f; }, 8, 2);
        // Ids and names share one array, so the track list has the single entry that the demo
        // headers name. The globals point into this fixture.
        track_ids = track_names = ids;
        track_count = 1;
        track_dir = TRACK;
        current_tick = 0;
        // These globals outlive a test, so each one starts from known values. With no play name
        // and no time trial, recording and playback both use demos/default.rkdemo.
        time_trial = 0;
        demo_play_name = nullptr;
        race_duration_ticks = 0;
        race_laps = 3;
        // Laps and start tick end up in the recorded header, as the "3 1900" of its first line.
        race_start_tick = 1900;
    }
    void TearDown() override
    {
        if (demo_play_file)
            file_close(demo_play_file);
        demo_play_file = nullptr;
        // Also ends a recording that a failed assertion left running.
        demo_stop_recording();
        // The slots let go of their bikes here, while the world member that made them still
        // exists.
        for (int i = 0; i < MAX_RIDERS; i++) {
            rider_bikes[i] = nullptr;
            rider_kinds[i] = SLOT_REMOTE;
        }
        // Back to offline, because the socket decides which riders a recording takes and whether
        // it writes from the snapshot history.
        net_socket = -1;
        track_dir = nullptr;
    }
    std::string home(const std::string &name) const
    {
        return world.folder + "/home/Ruttmark/" + name;
    }
    // Adds a bike to the world and enters it in a rider slot. A remote one is disabled, as its
    // pose is to come from demo frames and not from the simulation.
    Bike *put(int slot, int kind, float x, float z)
    {
        Bike *bike = world.add_bike(BIKE, x, z);
        rider_bikes[slot] = bike;
        rider_kinds[slot] = kind;
        if (kind == SLOT_REMOTE)
            bike_disable(bike);
        return bike;
    }
    // A player in slot 0 and a robot in slot 2 ride off, recorded from their placement on;
    // poses[t] holds both riders at tick t. The riders are gone from the slots afterwards.
    void record_ride(std::vector<std::vector<Pose>> *poses = nullptr)
    {
        Bike *player = put(0, SLOT_PLAYER, 100, 200), *robot = put(2, SLOT_AUTOPILOT, 100, 230);
        // The riders must be in their slots by now: starting writes the header, with the rider
        // count and each rider's bike and number.
        demo_start_recording();
        // The placement itself is frame 0, so frame t in the file matches poses[t] and the file
        // holds RIDE_TICKS + 1 frames.
        demo_record_frame();
        for (int t = 0;; t++) {
            if (poses)
                poses->push_back({pose_of(player), pose_of(robot)});
            // Leaves after the pose is stored but before another tick, which gives 301 poses for
            // 300 ticks.
            if (t == RIDE_TICKS)
                break;
            bike_set_throttle(player, 0.8f);
            bike_set_clutch(player, 1);
            // Straight for the first stretch, then a steady turn, so the ride changes both x and
            // z.
            bike_set_steer(player, t > 100 ? 0.2f : 0);
            robot->throttle = 0.4f;
            robot->clutch = 1;
            world.tick();
            demo_record_frame();
        }
        demo_stop_recording();
        // Empties the slots so that playback finds only the bikes play() adds. A player left in
        // slot 0 would also keep demo_seek from moving.
        rider_bikes[0] = rider_bikes[2] = nullptr;
        rider_kinds[0] = rider_kinds[2] = SLOT_REMOTE;
    }
    // Replaying riders in slots 3 and 5, the demo opened and its first frame read at tick 0.
    void play()
    {
        // Other slots and other places than in the recording: the riders fill the remote slots in
        // ascending order, and a matching pose can only have come from the file.
        replay[0] = put(3, SLOT_REMOTE, 300, 300);
        replay[1] = put(5, SLOT_REMOTE, 300, 330);
        current_tick = 0;
        // A fatal assertion returns from play() alone, so the calling test carries on after it.
        ASSERT_EQ(demo_open_playback(), 1);
        demo_read_frame();
    }

    DynamicsWorld world;
    const char *ids[1] = {TRACK};
    Bike *replay[2] = {};
};

TEST_F(Demo, RecordedRidePlaysBackTickByTick)
{
    std::vector<std::vector<Pose>> poses;
    record_ride(&poses);
    std::string file = read_bytes(home("demos/default.rkdemo"));
    // The first line holds rider count, duration, laps and start tick. Each rider then has a line
    // of bike name and four texture names split by bars, all empty here, and a line with the
    // number.
    std::string header = "RK05 2 0 3 1900\nflatland\n" + std::string(BIKE) + "||||\n1\n" +
                         std::string(BIKE) + "||||\n1\n";
    ASSERT_EQ(file.substr(0, header.size()), header);
    // Frames follow the header with nothing between them, two records each: 301 x 2 records.
    EXPECT_EQ(file.size(), header.size() + (RIDE_TICKS + 1) * 2 * BIKE_STATE_SIZE);

    // Spoiled on purpose, so the 3 and 1900 expected below must have been read from the header.
    race_laps = 99;
    race_start_tick = 0;
    play();
    EXPECT_EQ(demo_play_riders, 2);
    EXPECT_EQ(demo_play_version, 5);
    EXPECT_EQ(demo_frame_offset, (int)header.size());
    EXPECT_STREQ(demo_play_track, TRACK);
    EXPECT_EQ(race_laps, 3);
    EXPECT_EQ(race_start_tick, 1900);
    EXPECT_STREQ(demo_riders[1].bike_name, BIKE);
    EXPECT_STREQ(demo_riders[1].number, "1");
    // An empty texture field is given as a null pointer, not as an empty string.
    EXPECT_EQ(demo_riders[1].body_texture, nullptr);

    for (int t = 0; t <= RIDE_TICKS; t++) {
        // play() has already read frame 0. Reading again at tick 0 would take the next frame and
        // shift all that follow.
        if (t > 0) {
            current_tick = t;
            demo_read_frame();
        }
        for (int r = 0; r < 2; r++)
            ASSERT_LT(gap(pose_of(replay[r]), poses[t][r]), 1e-3) << "tick " << t << " rider "
                                                                  << r;
    }
    // Guards against an empty success: two bikes standing still would match on every tick as well.
    double moved = fabs(poses[RIDE_TICKS][0].frame[2] - poses[0][0].frame[2]) +
            fabs(poses[RIDE_TICKS][0].frame[0] - poses[0][0].frame[0]);
    EXPECT_GT(moved, 20) << "the player rode off";
    // The record carries the velocity too, so a replayed bike has its speed although it is placed
    // frame by frame.
    const dReal *v = dBodyGetLinearVel(replay[0]->bodies[BODY_FRAME]);
    EXPECT_GT(sqrt(v[0] * v[0] + v[2] * v[2]), 5) << "the replayed bike moves";

    // Past the end the riders stay where they are.
    current_tick++;
    demo_read_frame();
    EXPECT_LT(gap(pose_of(replay[0]), poses[RIDE_TICKS][0]), 1e-3);
}

TEST_F(Demo, SeekingLandsOnTheTicksAndCutsTimingBack)
{
    std::vector<std::vector<Pose>> poses;
    record_ride(&poses);
    play();
    // Reads on to tick 10, the starting point of the steps below.
    for (int t = 1; t <= 10; t++) {
        current_tick = t;
        demo_read_frame();
    }
    // A second is 128 ticks: 10 + 128 = 138, then 266, then back to 138. Two seconds back would be
    // -118 and stops at tick 1, and one second on from there is 129.
    struct Step {
        int seconds, tick;
    } steps[] = {{1, 138}, {1, 266}, {-1, 138}, {-2, 1}, {1, 129}};
    for (const Step &s : steps) {
        demo_seek(s.seconds);
        ASSERT_EQ(current_tick, s.tick) << s.seconds;
        for (int r = 0; r < 2; r++)
            EXPECT_LT(gap(pose_of(replay[r]), poses[s.tick][r]), 1e-3) << s.tick;
        // And on from there, frame by frame.
        current_tick++;
        demo_read_frame();
        EXPECT_LT(gap(pose_of(replay[0]), poses[s.tick + 1][0]), 1e-3) << s.tick;
        // The read above left the file one frame ahead. A seek of 0 goes back to the current
        // tick's frame and poses the riders from it again.
        current_tick--;
        demo_seek(0);
        EXPECT_LT(gap(pose_of(replay[0]), poses[s.tick][0]), 1e-3) << "seek 0 at " << s.tick;
    }

    // Gates passed after the tick sought back to go, and so do missed ones at the end.
    demo_seek(1);
    // The last step ended at 129, and 128 more make 257.
    ASSERT_EQ(current_tick, 257);
    Bike *bike = replay[0];
    // Ticks at which four gates were passed, with -1 for a missed one. Going back to 129 drops the
    // 200, which lies ahead, then the -1 now at the end, and keeps 20 and 100.
    const int32_t ticks[] = {20, 100, -1, 200};
    for (int32_t t : ticks)
        ((int32_t *)bike->gate_ticks.items)[bike->gate_ticks.count++] = t;
    bike->gates_passed = 4;
    replay[1]->gates_passed = 0;
    // Final results cannot stand once the race is wound back, so the seek has to clear this.
    results_final = 1;
    demo_seek(-1); // to 129
    EXPECT_EQ(current_tick, 129);
    EXPECT_EQ(bike->gates_passed, 2);
    EXPECT_EQ(bike->gate_ticks.count, 2);
    EXPECT_EQ(results_final, 0);
}

TEST_F(Demo, SeekingWaitsForAPlaybackWithOnlyRecordedRiders)
{
    record_ride();
    play();
    current_tick = 5;
    // A player in any slot blocks seeking, even one the demo does not use.
    put(7, SLOT_PLAYER, 50, 50);
    demo_seek(1);
    EXPECT_EQ(current_tick, 5) << "a rider of our own is on the track";
    rider_bikes[7] = nullptr;
    rider_kinds[7] = SLOT_REMOTE;
    demo_start_recording();
    demo_seek(1);
    EXPECT_EQ(current_tick, 5) << "while recording";
    demo_stop_recording();
    demo_seek(1);
    // With both obstacles gone the same call works: 5 + 128.
    EXPECT_EQ(current_tick, 133);
}

// A version-4 file: 26-byte records whose frame x grows by 1000 codes a tick.
std::string version_four_demo(int riders, int frames)
{
    std::string file = "RK04 " + std::to_string(riders) + " 0 2 100\nflatland\n";
    for (int r = 0; r < riders; r++)
        file += "bk125|||\n" + std::to_string(20 + r) + "\n";
    // Records are ordered by frame and then by rider, the layout playback reads.
    for (int f = 0; f < frames; f++)
        for (int r = 0; r < riders; r++) {
            uint8_t rec[BIKE_STATE_SIZE_V4] = {};
            // A 24-bit code, low byte first: frame 2 of rider 1 is 502000, or 0x07A8F0, stored as
            // F0 A8 07. Riders lie 100000 apart, so in a demo of under 100 frames a record read
            // for the wrong rider shows up at once.
            uint32_t x = 400000 + 1000 * f + 100000 * r;
            rec[0] = (uint8_t)x;
            rec[1] = (uint8_t)(x >> 8);
            rec[2] = (uint8_t)(x >> 16);
            rec[5] = 0x10; // y
            const uint8_t unit_quaternion[8] = {0xff, 0xff, 0xff, 0x7f, 0xff, 0x7f, 0xff, 0x7f};
            memcpy(rec + 9, unit_quaternion, sizeof unit_quaternion);
            rec[17] = 127;
            rec[18] = rec[19] = 255;
            rec[20] = 128;
            rec[21] = rec[22] = 127;
            rec[23] = 0x21; // second gear
            file.append((const char *)rec, sizeof rec);
        }
    return file;
}

double frame_x_of(const Bike *bike)
{
    return dBodyGetPosition(bike->bodies[BODY_FRAME])[0];
}

// The position a 24-bit code stands for: 0 is the terrain's edge at zero and 16777215 its full
// extent, so 400000 is about 2.4 percent of the way across.
double code_x(int code)
{
    return code / 16777215.0 * terrain->extent;
}

TEST_F(Demo, VersionFourPlaysAndSeeksWithItsRecordSize)
{
    // 300 frames, enough for the seek to tick 129 below.
    write_bytes(home("demos/old.rkdemo"), version_four_demo(1, 300));
    std::string name = home("demos/old.rkdemo");
    // Only the pointer is kept, so the string has to live as long as demos are opened by this
    // name.
    demo_play_name = name.c_str();
    Bike *bike = put(0, SLOT_REMOTE, 100, 100);
    ASSERT_EQ(demo_open_playback(), 1);
    EXPECT_EQ(demo_play_version, 4);
    EXPECT_STREQ(demo_riders[0].number, "20");
    EXPECT_EQ(race_laps, 2);
    demo_read_frame();
    EXPECT_NEAR(frame_x_of(bike), code_x(400000), 1e-6);
    // The bike counts gears from zero, so second gear is 1.
    EXPECT_EQ(bike->gear, 1);
    current_tick = 1;
    demo_read_frame();
    EXPECT_NEAR(frame_x_of(bike), code_x(401000), 1e-6);
    // The file offset depends on the record size of the demo's version. Steps of the version-5
    // size would land on another record, and x would be wrong.
    demo_seek(1);
    EXPECT_EQ(current_tick, 129);
    EXPECT_NEAR(frame_x_of(bike), code_x(400000 + 129 * 1000), 1e-6);
}

TEST_F(Demo, CompressedDemoPlaysFromItsFirstFrame)
{
    std::string bytes = version_four_demo(1, 5);
    std::filesystem::create_directories(home("demos"));
    gzFile out = gzopen(home("demos/packed.rkdemo.gz").c_str(), "wb");
    ASSERT_NE(out, nullptr);
    gzwrite(out, bytes.data(), (unsigned)bytes.size());
    gzclose(out);
    // The @ name is looked up in the home folder. It leaves out the .gz, though only the
    // compressed file exists.
    demo_play_name = "@demos/packed.rkdemo";
    Bike *bike = put(0, SLOT_REMOTE, 100, 100);
    ASSERT_EQ(demo_open_playback(), 1) << "checked its first frame and opened afresh";
    // Starts at frame 0 to show that the check made while opening did not use up the first frame.
    for (int f = 0; f < 3; f++) {
        current_tick = f;
        demo_read_frame();
        EXPECT_NEAR(frame_x_of(bike), code_x(400000 + 1000 * f), 1e-6) << f;
    }
    demo_seek(1);
    EXPECT_EQ(current_tick, 2) << "a compressed demo cannot seek";
}

TEST_F(Demo, RidersBeyondTheReplayingSlotsAreReadPast)
{
    write_bytes(home("demos/three.rkdemo"), version_four_demo(3, 10));
    std::string name = home("demos/three.rkdemo");
    demo_play_name = name.c_str();
    // The player's slot takes no recorded rider, so slot 4 gets the first one and the other two
    // have no bike.
    put(0, SLOT_PLAYER, 100, 100);
    Bike *a = put(4, SLOT_REMOTE, 100, 150);
    ASSERT_EQ(demo_open_playback(), 1);
    for (int f = 0; f < 5; f++) {
        current_tick = f;
        demo_read_frame();
        // Unless the two spare records are passed over, the second read would give rider 1 of
        // frame 0, code 500000 instead of 401000.
        EXPECT_NEAR(frame_x_of(a), code_x(400000 + 1000 * f), 1e-6) << f;
    }
}

std::string repeat(const std::string &text, int times)
{
    std::string out;
    for (int i = 0; i < times; i++)
        out += text;
    return out;
}

TEST_F(Demo, MalformedDemosAreRefused)
{
    // Filler that playback accepts, as the header test below shows, so a refusal here comes from
    // the fault in the case and not from the frame.
    std::string frame(BIKE_STATE_SIZE, '\x40');
    std::string rider = "bk125||||\n7\n";
    // Longer than a header line may be.
    const std::string long_line(1100, 'x');
    const struct {
        const char *why;
        // A std::string, because one case has a NUL in its text. That case gives its length, 15 +
        // 10 = 25 bytes, as a plain literal would end at the NUL.
        std::string file;
    } cases[] = {
        {"empty", ""},
        {"two values", "RK05 1\nflatland\n" + rider + frame},
        {"version 3", "RK03 1 0 3 100\nflatland\n" + rider + frame},
        {"version 6", "RK06 1 0 3 100\nflatland\n" + rider + frame},
        {"no magic", "XX05 1 0 3 100\nflatland\n" + rider + frame},
        {"41 riders", "RK05 41 0 3 100\nflatland\n" + repeat(rider, 41) + repeat(frame, 41)},
        {"huge count", "RK05 2147483647 0 3 100\nflatland\n" + rider + frame},
        {"negative count", "RK05 -1 0 3 100\nflatland\n"},
        {"unknown track", "RK05 1 0 3 100\nnowhere\n" + rider + frame},
        {"track outside", "RK05 0 0 3 100\n../flatland\n"},
        {"track cut short", "RK05 0 0 3 100\nflatland"},
        {"long line", "RK05 1 0 3 100\nflatland\n" + long_line + "\n7\n" + frame},
        {"no number line", "RK05 1 0 3 100\nflatland\nbk125||||\n"},
        {"short first frame", "RK05 1 0 3 100\nflatland\n" + rider + frame.substr(0, 20)},
        {"half a frame", "RK05 2 0 3 100\nflatland\n" + rider + rider + frame},
        {"a NUL in the header", std::string("RK05 0 0 3 100\nflat\0land\n", 25)},
    };
    std::string name = home("demos/bad.rkdemo");
    demo_play_name = name.c_str();
    for (const auto &c : cases) {
        // Every case replaces the same file, so the name set above serves for all of them.
        write_bytes(name, c.file);
        race_laps = 3;
        EXPECT_EQ(demo_open_playback(), 0) << c.why;
        // A refusal leaves nothing half set: no open file, no riders, no track, and no bike name
        // from header lines read before the fault.
        EXPECT_EQ(demo_play_file, nullptr) << c.why;
        EXPECT_EQ(demo_play_riders, 0) << c.why;
        EXPECT_EQ(demo_play_track, nullptr) << c.why;
        EXPECT_EQ(demo_riders[0].bike_name, nullptr) << c.why;
        EXPECT_EQ(race_laps, 3) << c.why;
    }
    demo_play_name = "@demos/not-there.rkdemo";
    EXPECT_EQ(demo_open_playback(), 0);
}

TEST_F(Demo, HeaderFieldsAndDefaults)
{
    std::string frame(BIKE_STATE_SIZE, '\x40');
    std::string name = home("demos/fields.rkdemo");
    demo_play_name = name.c_str();
    race_laps = 7;
    // Only count and duration on the first line, and two texture fields too many on the rider
    // line, which are ignored. The number is cut to its first three characters.
    write_bytes(name, "RK05 1 600\nflatland\nbk125|body|bike|wheels|head|more|x\n12345\n" + frame);
    ASSERT_EQ(demo_open_playback(), 1);
    // 14 x 128 = 1792.
    EXPECT_EQ(race_start_tick, 1792) << "14 s without one";
    EXPECT_EQ(race_duration_ticks, 600);
    EXPECT_EQ(race_laps, 7) << "the race keeps its laps";
    const DemoRider &r = demo_riders[0];
    EXPECT_STREQ(r.bike_name, "bk125");
    EXPECT_STREQ(r.body_texture, "body");
    EXPECT_STREQ(r.bike_texture, "bike");
    EXPECT_STREQ(r.wheel_texture, "wheels");
    EXPECT_STREQ(r.head_texture, "head");
    EXPECT_STREQ(r.number, "123");

    // The opposite case: all header values present, but a rider line that stops after one texture
    // and an empty number line.
    write_bytes(name, "RK05 1 0 4 64\nflatland\nbk125|a\n\n" + frame + frame);
    ASSERT_EQ(demo_open_playback(), 1);
    EXPECT_EQ(race_laps, 4);
    EXPECT_EQ(race_start_tick, 64);
    EXPECT_STREQ(demo_riders[0].body_texture, "a");
    // A field missing from the line reads as null, just like an empty one.
    EXPECT_EQ(demo_riders[0].head_texture, nullptr);
    EXPECT_STREQ(demo_riders[0].number, "");
    EXPECT_EQ(demo_riders[1].bike_name, nullptr) << "the table was cleared";

    // With no riders a frame has no bytes, so there is no first frame to be cut short.
    write_bytes(name, "RK05 0 0 3 100\nflatland\n");
    EXPECT_EQ(demo_open_playback(), 1) << "a demo of nobody";
}

TEST_F(Demo, NamedDemoTakesItsNameButNeverOverAnother)
{
    // The wish holds for one recording. It is cleared when that ends, whether or not the rename
    // worked, so each ride below sets it again.
    strcpy(demo_rename_to, "mine.rkdemo");
    record_ride();
    EXPECT_FALSE(std::filesystem::exists(home("demos/default.rkdemo")));
    std::string first = read_bytes(home("demos/mine.rkdemo"));
    // A missing or empty file would make the later comparison with the first demo meaningless.
    ASSERT_GT(first.size(), 100u);
    EXPECT_STREQ(demo_rename_to, "");

    // Makes the third file's header differ, so the test can tell which recording ended up under
    // which name.
    race_start_tick = 1234; // a different header
    strcpy(demo_rename_to, "mine.rkdemo");
    record_ride();
    EXPECT_EQ(read_bytes(home("demos/mine.rkdemo")), first) << "the first one is kept";
    EXPECT_NE(read_bytes(home("demos/default.rkdemo")).find("1234"), std::string::npos)
        << "the new one stays under the default name";
    EXPECT_STREQ(demo_rename_to, "");

    // Relative to the demos folder this would land one level up, in the home folder itself.
    strcpy(demo_rename_to, "../escaped.rkdemo");
    record_ride();
    EXPECT_FALSE(std::filesystem::exists(home("escaped.rkdemo")));
}

// The demos of the file list, as the hook sees them after each recording.
static std::vector<std::vector<std::string>> s_lists_seen;

static void note_demo_list(void)
{
    std::vector<std::string> demos;
    // The list ends with a null pointer. Names are copied into strings, as the list changes with
    // the next recording.
    for (const char *const *f = file_list(); *f; f++)
        if (strncmp(*f, "demos/", 6) == 0)
            demos.push_back(*f);
    s_lists_seen.push_back(demos);
}

// A recording just ended is in the file list at once, under the name it ends with, and the
// hook that rebuilds the demo list runs; the file list was made before the recording began.
TEST_F(Demo, ARecordingJoinsTheFileListWhenItEnds)
{
    // Asking for the list now has it built before any demo exists, so the demos below can only
    // appear if a recording updates it.
    ASSERT_NE(file_list(), nullptr);
    s_lists_seen.clear();
    demo_recorded_hook = note_demo_list;
    record_ride();
    strcpy(demo_rename_to, "mine.rkdemo");
    record_ride();
    strcpy(demo_rename_to, "mine.rkdemo"); // taken: the new one keeps the default name
    record_ride();
    // Unhooked so that recordings in later tests do not call it.
    demo_recorded_hook = nullptr;
    using List = std::vector<std::string>;
    // The second ride overwrites the default file and is then renamed, so only the new name is
    // left. In the third the name is taken and both files stay. The order within a list counts
    // too.
    const std::vector<List> expected = {
        {"demos/default.rkdemo"},
        {"demos/mine.rkdemo"},
        {"demos/default.rkdemo", "demos/mine.rkdemo"},
    };
    EXPECT_EQ(s_lists_seen, expected);
}

TEST_F(Demo, TimeTrialRecordsTheLastLapAndPlaysTheFastLap)
{
    time_trial = 1;
    record_ride();
    ASSERT_TRUE(std::filesystem::exists(home("flatland/lastlap.rkdemo")));
    EXPECT_FALSE(std::filesystem::exists(home("demos/default.rkdemo")));
    // Recording writes the last lap and playback opens the fast lap, so a lap just ridden is not
    // played until it is copied over.
    EXPECT_EQ(demo_open_playback(), 0) << "no fast lap yet";
    std::filesystem::copy_file(home("flatland/lastlap.rkdemo"), home("flatland/fastlap.rkdemo"));
    EXPECT_EQ(demo_open_playback(), 1);
    EXPECT_EQ(demo_play_riders, 2);
}

TEST_F(Demo, RecordedRidersByWhoDrivesThem)
{
    put(0, SLOT_PLAYER, 100, 100);
    put(1, SLOT_REMOTE, 100, 150);
    put(2, SLOT_AUTOPILOT, 100, 200);
    // The race slot matters only with a socket: a value below MAX_RIDERS means taking part in the
    // race, MAX_RIDERS itself means warming up.
    const struct {
        int socket, race_slot;
        const char *first_line;
    } cases[] = {
        {-1, 0, "RK05 2 "},          // offline: the player and the robots
        {4, 3, "RK05 3 "},           // in an online race: everyone
        {4, MAX_RIDERS, "RK05 2 "},  // warm-up: the others and the robots
    };
    for (const auto &c : cases) {
        net_socket = c.socket;
        net_race_slot = c.race_slot;
        // Starting and stopping without a frame leaves just the header, which is enough to read
        // the rider count.
        demo_start_recording();
        demo_stop_recording();
        // rfind from position 0 tests for a prefix: it gives 0 only if the file begins with the
        // text.
        EXPECT_EQ(read_bytes(home("demos/default.rkdemo")).rfind(c.first_line, 0), 0u)
            << c.first_line;
    }
}

TEST_F(Demo, OnlineRecordingWritesTheHistoryOf127TicksBefore)
{
    net_socket = 3;
    net_race_slot = 0;
    Bike *bike = put(1, SLOT_REMOTE, 100, 100);
    snapshot_clear();
    std::vector<uint8_t> rec(BIKE_STATE_SIZE);
    // A real packed state as the base. Only its first byte is then changed, to mark the tick it
    // belongs to.
    bike_state_pack(bike, rec.data());
    // Four ticks are stored but three are expected, so writing one frame too many would show in
    // the file size.
    for (int t = 0; t < 4; t++) {
        rec[0] = (uint8_t)(10 * t);
        snapshot_store(1, t, rec.data());
    }
    demo_start_recording();
    // Ticks 0 to 126 write nothing, as their history would lie before the start. 127, 128 and 129
    // write the snapshots of ticks 0, 1 and 2.
    for (current_tick = 0; current_tick <= 129; current_tick++)
        demo_record_frame();
    demo_stop_recording();
    std::string file = read_bytes(home("demos/default.rkdemo"));
    std::string header = std::string("RK05 1 0 3 1900\nflatland\n") + BIKE + "||||\n1\n";
    ASSERT_EQ(file.size(), header.size() + 3 * BIKE_STATE_SIZE);
    for (int f = 0; f < 3; f++)
        EXPECT_EQ((uint8_t)file[header.size() + f * BIKE_STATE_SIZE], 10 * f) << f;
}

} // namespace
