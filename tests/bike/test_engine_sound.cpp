// Engine sound: the exhaust pipe's taps and its ".pipeinfo" files, how a bike is heard from the
// listener, and the synthesis feeding a voice of the readback mixer while a bike is ridden.
#include "bike/bike_controls.h"
#include "bike/engine_sound.h"
#include "platform/kova.h"
#include "services/files/file_test.h"
#include "services/util/memory.h"
#include "tests/bike/dynamics_world.h"
#include "tests/support/test_files.h"
#include "tools/sample_pipes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <math.h>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

// The taps of the built-in pipes, and of a pipe line with only a length, as typed in from the
// rule: delay = trunc(88200 x (length - spread x (k + k^2 / 225) / 16) / 1140.63).
const int32_t FOUR_STROKE_TAPS[PIPE_TAPS] = {32382, 32386, 32391, 32395, 32400, 32405,
                                             32409, 32414, 32419, 32423, 32428, 32433,
                                             32438, 32443, 32448, 32453};
const int32_t TWO_STROKE_TAPS[PIPE_TAPS] = {32633, 32635, 32636, 32638, 32639, 32641,
                                            32642, 32644, 32645, 32647, 32648, 32650,
                                            32652, 32653, 32655, 32656};
const int32_t THREE_FOOT_TAPS[PIPE_TAPS] = {32537, 32541, 32545, 32550, 32555, 32559,
                                            32564, 32569, 32573, 32578, 32583, 32588,
                                            32593, 32598, 32603, 32608};

// A data folder of its own for the "@" names.
struct PipeFiles : ::testing::Test {
    ScratchDir dir;
    void SetUp() override
    {
        setenv("RK_HOME", dir.file("data").c_str(), 1);
        setenv("XDG_DATA_HOME", dir.file("home").c_str(), 1);
        std::filesystem::create_directories(dir.file("data/skins"));
        file_layer_reset();
    }
    void TearDown() override { file_layer_reset(); }
    void put(const std::string &name, const std::string &text)
    {
        write_text_file(dir.file("data/" + name), text);
        file_layer_reset();
    }
    void remove(const std::string &name)
    {
        std::filesystem::remove(dir.file("data/" + name));
        file_layer_reset();
    }
};

void expect_taps(const PipeInfo &pipe, const int32_t *positions, float gain)
{
    for (int j = 0; j < PIPE_TAPS; j++) {
        EXPECT_EQ(pipe.tap_position[j], positions[j]) << "tap " << j;
        EXPECT_FLOAT_EQ(pipe.tap_gain[j], gain) << "tap " << j;
    }
}

TEST_F(PipeFiles, BuiltInPipesAndTheFilesThatRetuneThem)
{
    struct Case {
        const char *file; // the default file's text, or null for none
        int two_stroke;
        const int32_t *positions;
        float gain;
    };
    const Case cases[] = {
        {nullptr, 0, FOUR_STROKE_TAPS, -0.85f / 16},
        {nullptr, 1, TWO_STROKE_TAPS, -0.75f / 16},
        {"pipe 3\n", 0, THREE_FOOT_TAPS, -0.85f / 16},
        {"  # pipe 2\npipe 3 # a comment\nexhaust 4\n", 0, THREE_FOOT_TAPS, -0.85f / 16},
        {"pipe 3 0.9182072 -0.85 0 15\n", 1, THREE_FOOT_TAPS, -0.85f / 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file ? c.file : "built in");
        const char *name = c.two_stroke ? "default125.pipeinfo" : "default250f.pipeinfo";
        if (c.file)
            put(name, c.file);
        PipeInfo pipe;
        pipe_load(&pipe, nullptr, c.two_stroke);
        expect_taps(pipe, c.positions, c.gain);
        EXPECT_EQ(pipe.pulses_per_rev, c.two_stroke ? 1.0f : 0.5f);
        if (c.file)
            remove(name);
    }

    // A file of comments only silences every tap.
    put("default250f.pipeinfo", "# nothing here\n\n");
    PipeInfo pipe;
    pipe_load(&pipe, nullptr, 0);
    for (int j = 0; j < PIPE_TAPS; j++)
        EXPECT_EQ(pipe.tap_gain[j], 0.0f) << j;
}

TEST_F(PipeFiles, TheSearchCutsTheSkinNameBackToItsEngineTypesDefault)
{
    // Each file sounds through one tap of its own, so the tap heard names the file read.
    const char *files[] = {"skins/av250-red-2.pipeinfo", "skins/av250-red.pipeinfo",
                           "skins/av250.pipeinfo", "default250f.pipeinfo", "default125.pipeinfo"};
    for (int i = 0; i < 5; i++)
        put(files[i], "pipe 1 0 0.5 " + std::to_string(i) + " " + std::to_string(i) + "\n");
    auto heard = [](const char *skin, int two_stroke) {
        PipeInfo pipe;
        pipe_load(&pipe, skin, two_stroke);
        int tap = -1;
        for (int j = 0; j < PIPE_TAPS; j++)
            if (pipe.tap_gain[j] != 0)
                tap = tap < 0 ? j : 99;
        return tap;
    };
    EXPECT_EQ(heard("@skins/av250-red-2.png", 0), 0);
    EXPECT_EQ(heard("@skins/av250-red-2.png", 1), 0);
    EXPECT_EQ(heard(nullptr, 0), 3); // no skin: straight to the default
    EXPECT_EQ(heard(nullptr, 1), 4);
    EXPECT_EQ(heard("@skins/cz125-blue.png", 1), 4);
    EXPECT_EQ(heard("@skins/nodot", 0), 3);
    remove(files[0]);
    EXPECT_EQ(heard("@skins/av250-red-2.png", 0), 1);
    remove(files[1]);
    EXPECT_EQ(heard("@skins/av250-red-2.png", 0), 2);
    remove(files[2]);
    EXPECT_EQ(heard("@skins/av250-red-2.png", 0), 3);
    EXPECT_EQ(heard("@skins/av250-red-2.png", 1), 4);
    // A dash in the folder part is not cut.
    put("av250.pipeinfo", "pipe 1 0 0.5 7 7\n");
    EXPECT_EQ(heard("@av250-skins/av250.png", 0), 3);
}

TEST_F(PipeFiles, TheSampleDefaultsMatchTheBuiltInPipesAndTheAv125SkinsHaveTheirOwn)
{
    ASSERT_TRUE(sample_write_pipes(dir.file("data").c_str()));
    file_layer_reset();
    PipeInfo pipe;
    pipe_load(&pipe, "@av250-sample.png", 0);
    expect_taps(pipe, FOUR_STROKE_TAPS, -0.85f / 16);
    pipe_load(&pipe, "@cz125.png", 1);
    expect_taps(pipe, TWO_STROKE_TAPS, -0.75f / 16);
    for (const char *skin : {"@av125.png", "@av125-sample.png"}) {
        SCOPED_TRACE(skin);
        pipe_load(&pipe, skin, 1);
        EXPECT_EQ(pipe.tap_position[0], 32768 - 173); // 2.25 ft
        EXPECT_FLOAT_EQ(pipe.tap_gain[0], -0.6f / 15);
        EXPECT_EQ(pipe.tap_position[15], 32768 - 201); // the 2.6 ft tail
        EXPECT_FLOAT_EQ(pipe.tap_gain[15], -0.2f);
    }
}

TEST(PipeTaps, RangesAreClampedAndDelaysStayInsideTheRing)
{
    struct Case {
        float length, spread, gain;
        int first, last;
        int changed_first, changed_last; // the taps that change
        int32_t first_position, last_position;
    };
    const Case cases[] = {
        {2.6f, 0, -0.2f, 20, 30, 15, 15, 32567, 32567}, // only the last tap
        {2.6f, 0, -0.2f, -4, -1, 0, 0, 32567, 32567},
        {5.0f, 0.9182072f, -0.85f, 9, 3, 9, 9, 32382, 32382}, // last below first: one tap
        {500.0f, 1, 1, 0, 0, 0, 0, 1, 1},               // a pipe longer than the ring
        {5.0f, -1000.0f, 1, 0, 1, 0, 1, 32382, 1},      // a negative spread lengthens
        {-5.0f, 0, 1, 2, 2, 2, 2, 32768, 32768},        // no delay at all
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " " << c.first << ".." << c.last);
        PipeInfo pipe;
        pipe_load(&pipe, nullptr, 0);
        PipeInfo before = pipe;
        pipe_set_taps(&pipe, c.length, c.spread, c.gain, c.first, c.last);
        int n = c.changed_last - c.changed_first + 1;
        for (int j = 0; j < PIPE_TAPS; j++) {
            if (j < c.changed_first || j > c.changed_last) {
                EXPECT_EQ(pipe.tap_position[j], before.tap_position[j]) << j;
                EXPECT_EQ(pipe.tap_gain[j], before.tap_gain[j]) << j;
            } else {
                EXPECT_FLOAT_EQ(pipe.tap_gain[j], c.gain / (float)n) << j;
                EXPECT_GE(pipe.tap_position[j], 1) << j;
                EXPECT_LE(pipe.tap_position[j], ENGINE_SOUND_RING) << j;
            }
        }
        EXPECT_EQ(pipe.tap_position[c.changed_first], c.first_position);
        EXPECT_EQ(pipe.tap_position[c.changed_last], c.last_position);
    }

    // Values that are not numbers change nothing.
    PipeInfo pipe;
    pipe_load(&pipe, nullptr, 0);
    PipeInfo before = pipe;
    for (float bad : {NAN, INFINITY, -INFINITY}) {
        pipe_set_taps(&pipe, bad, 0.5f, -0.5f, 0, 15);
        pipe_set_taps(&pipe, 3, bad, -0.5f, 0, 15);
        pipe_set_taps(&pipe, 3, 0.5f, bad, 0, 15);
    }
    for (int j = 0; j < PIPE_TAPS; j++) {
        EXPECT_EQ(pipe.tap_position[j], before.tap_position[j]);
        EXPECT_EQ(pipe.tap_gain[j], before.tap_gain[j]);
    }
}

struct Listener : ::testing::Test {
    float position[3] = {0, 0, 0};
    float orientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float velocity[3] = {0, 0, 0};
    void SetUp() override { engine_sound_set_listener(position, orientation, velocity); }
    void TearDown() override { engine_sound_set_listener(nullptr, nullptr, nullptr); }
};

TEST_F(Listener, DistanceSetsTheVolumeSideThePanAndMotionThePitch)
{
    const float c = SPEED_OF_SOUND;
    struct Case {
        const char *what;
        float source[3], source_velocity[3], listener_velocity[3];
        int turned; // the listener faces +z, its right pointing to -x
        float loudness;
        int32_t rate, volume, pan;
    };
    const Case cases[] = {
        {"49 ft ahead", {0, 0, -49}, {}, {}, 0, 1, 44100, 16383, 0},
        {"within a foot", {0, 0, -0.5f}, {}, {}, 0, 1, 44100, 32767, 0},
        {"on top", {0, 0, 0}, {}, {}, 0, 1, 44100, 32767, 0},
        {"right", {10, 0, 0}, {}, {}, 0, 1, 44100, 27593, 32767},
        {"left", {-10, 0, 0}, {}, {}, 0, 1, 44100, 27593, -32767},
        {"right of a turned listener", {-10, 0, 0}, {}, {}, 1, 1, 44100, 27593, 32767},
        {"half as loud", {0, 0, -1}, {}, {}, 0, 0.5f, 44100, 16383, 0},
        {"too loud", {0, 0, -1}, {}, {}, 0, 3, 44100, 32767, 0},
        {"silenced", {0, 0, -1}, {}, {}, 0, 0, 44100, 0, 0},
        {"receding at c/2", {0, 0, -10}, {0, 0, -c / 2}, {}, 0, 1, 29400, 27593, 0},
        {"approaching at c/2", {0, 0, -10}, {0, 0, c / 2}, {}, 0, 1, 88200, 27593, 0},
        {"approaching at 0.9 c", {0, 0, -10}, {0, 0, 0.9f * c}, {}, 0, 1, 5512, 27593, 0},
        {"listener closing at c/2", {0, 0, -10}, {}, {0, 0, -c / 2}, 0, 1, 66150, 27593, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        for (int i = 0; i < 3; i++)
            velocity[i] = k.listener_velocity[i];
        orientation[0] = k.turned ? -1.0f : 1.0f;
        orientation[8] = k.turned ? -1.0f : 1.0f;
        SoundPlacement place = engine_sound_place(k.source, k.source_velocity, k.loudness);
        EXPECT_EQ(place.rate, k.rate);
        EXPECT_EQ(place.volume, k.volume);
        EXPECT_EQ(place.pan, k.pan);
    }
}

// A bike on a flat field with the readback device open, as "--record-audio" opens it.
struct RiddenSound : ::testing::Test {
    DynamicsWorld world;
    Bike *bike = nullptr;
    EngineSound *sound = &engine_sounds[0];
    float position[3] = {0, 0, 0};
    float orientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float velocity[3] = {0, 0, 0};

    void SetUp() override
    {
        world.ground([](float, float) { return 10.0f; }, 10, 4);
        bike = world.add_bike("av250(2009)", 1000, 8000, 0);
        engine_sound_set_listener(position, orientation, velocity);
    }
    void TearDown() override
    {
        engine_sound_free(sound);
        kova_audio_close(audio_device);
        audio_device = nullptr;
        engine_sound_set_listener(nullptr, nullptr, nullptr);
    }
    void open_audio() { audio_device = kova_audio_open_readback(nullptr, 88320, 690); }
    // The listener three feet behind the bike (it rides towards -z), as a chase camera.
    void follow()
    {
        const dReal *p = dBodyGetPosition(bike_frame_body(bike));
        position[0] = (float)p[0];
        position[1] = (float)p[1];
        position[2] = (float)p[2] + 3;
    }
};

TEST_F(RiddenSound, TheFirstUpdateWrites8820SamplesFrom11025)
{
    for (int with_audio = 0; with_audio < 2; with_audio++) {
        SCOPED_TRACE(with_audio);
        if (with_audio)
            open_audio();
        engine_sound_create(sound, bike, nullptr);
        EXPECT_EQ(sound->voice != nullptr, with_audio == 1);
        EXPECT_EQ(sound->write_pos, 11025);
        follow();
        engine_sound_update(bike, sound, 1);
        EXPECT_EQ(sound->write_pos, 11025 + 8820);
        int outside = 0, inside = 0;
        for (int i = 0; i < ENGINE_SOUND_RING; i++)
            (i >= 11025 && i < 11025 + 8820 ? inside : outside) += sound->ring[i] != 0;
        EXPECT_EQ(outside, 0);
        EXPECT_GT(inside, 1000); // the first pulse starts when the 10 Hz phase comes round
        engine_sound_free(sound);
    }
}

TEST_F(RiddenSound, MisfiresComeWithLowTorqueAndHalveAClosedThrottlesPulses)
{
    // The loudest sample of the bare pulse train (taps silenced) over a few updates.
    auto loudest = [&](float certain, float gone, int *slowest_rate) {
        engine_sound_create(sound, bike, nullptr);
        pipe_set_taps(&sound->pipe, 1, 1, 0, 0, PIPE_TAPS - 1);
        sound->pipe.misfire_torque[0] = certain;
        sound->pipe.misfire_torque[1] = gone;
        *slowest_rate = 1000000;
        float peak = 0;
        for (int update = 0; update < 6; update++) {
            engine_sound_update(bike, sound, 1);
            if (update > 0 && sound->pulse_rate < *slowest_rate)
                *slowest_rate = (int)sound->pulse_rate;
        }
        for (float v : sound->ring)
            peak = fmaxf(peak, fabsf(v));
        return peak;
    };
    // Far above any torque the engine gives, every pulse misfires; far below, none does.
    int slow_misfiring, slow_firing;
    float misfiring = loudest(1e6f, 2e6f, &slow_misfiring);
    float firing = loudest(-2e6f, -1e6f, &slow_firing);
    EXPECT_GT(firing, 0.1f);
    EXPECT_NEAR(misfiring / firing, 0.25f / 0.5f, 0.05f); // capped at 0.25 of amplitude 0.5
    EXPECT_GE(slow_misfiring, 20); // a pulse a twentieth of a second at the slowest
    EXPECT_GE(slow_firing, 20);
}

TEST_F(RiddenSound, ARiddenRunIsHeardOnBothSidesUntilItsVolumeFalls)
{
    open_audio();
    ASSERT_NE(audio_device, nullptr);
    engine_sound_create(sound, bike, nullptr);
    ASSERT_NE(sound->voice, nullptr);
    std::vector<uint8_t> capture;
    long heard[2] = {0, 0};
    int last_loud_block = -1;
    // Frames at 64 a second, a block of the recording per tick.
    for (int tick = 0; tick < 3 * 128; tick++) {
        if (tick == 2 * 128)
            engine_sound_set_volume(sound, 0);
        bike_set_throttle(bike, 1);
        bike_set_clutch(bike, tick < 64 ? 0.0f : 1.0f);
        world.tick();
        if (tick % 2 == 0) {
            follow();
            engine_sound_update(bike, sound, 1);
        }
        const uint8_t *block = kova_audio_mix_block(audio_device);
        ASSERT_NE(block, nullptr);
        capture.insert(capture.end(), block, block + 1380);
        for (int i = 0; i < 1380; i++)
            if (block[i] != 128) {
                heard[i % 2]++;
                last_loud_block = tick;
            }
    }
    EXPECT_EQ(capture.size() % 1380, 0u);
    EXPECT_GT(heard[0], 10000);
    EXPECT_GT(heard[1], 10000);
    // Silenced, the voice fades out at its next crossings, well within a tenth of a second.
    EXPECT_GE(last_loud_block, 2 * 128);
    EXPECT_LT(last_loud_block, 2 * 128 + 13);
}

} // namespace
