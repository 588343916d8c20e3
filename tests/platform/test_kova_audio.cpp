// Audio: the software mixer byte for byte through the readback driver, the ring write, the
// DirectSound level rule, and the SDL driver opened on SDL's dummy device.
#include "platform/kova.h"
#include "platform/kova_test.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

const int32_t CAPTURE_RATE = 88320;
const int32_t CAPTURE_FRAMES = 690;

// A readback device as the game opens it for recording, with the voices a test makes.
struct Readback : ::testing::Test {
    AudioDevice *device = nullptr;
    std::vector<AudioVoice *> voices;

    void TearDown() override { close_all(); }

    void close_all()
    {
        for (AudioVoice *voice : voices)
            kova_voice_free(voice);
        voices.clear();
        kova_audio_close(device);
        device = nullptr;
        setenv("KOVA_OPTIONS", "[messagebox:no]", 1);
        kova_base_reset();
    }

    void open(int32_t rate = CAPTURE_RATE, const char *options = "")
    {
        setenv("KOVA_OPTIONS", (std::string("[messagebox:no]") + options).c_str(), 1);
        kova_base_reset();
        device = kova_audio_open_readback(nullptr, rate, CAPTURE_FRAMES);
        ASSERT_NE(device, nullptr);
    }

    AudioVoice *voice(const std::vector<uint8_t> &data, int32_t rate, int loop, int32_t volume,
                      int32_t pan)
    {
        AudioVoice *v = kova_voice_new(device, (int32_t)data.size(), data.data(), rate);
        EXPECT_NE(v, nullptr);
        voices.push_back(v);
        kova_voice_set_loop(v, loop);
        kova_voice_set_volume(v, volume);
        kova_voice_set_pan(v, pan);
        kova_voice_play(v);
        return v;
    }

    // A looping voice of 100 bytes 200, then 100 bytes 60, after one block: its position is
    // 690 % 199 = 93, in the upper half-wave, seven bytes before the crossing.
    std::vector<uint8_t> half_waves()
    {
        open();
        std::vector<uint8_t> data(200, 60);
        for (int i = 0; i < 100; i++)
            data[(size_t)i] = 200;
        AudioVoice *v = voice(data, 0, 1, 0x7fff, 0);
        mix();
        EXPECT_EQ(kova_voice_position(v), 93);
        return data;
    }

    std::vector<uint8_t> mix()
    {
        const uint8_t *block = kova_audio_mix_block(device);
        return block ? std::vector<uint8_t>(block, block + 2 * CAPTURE_FRAMES) : std::vector<uint8_t>();
    }
};

// 255 for the first half, 0 for the second.
std::vector<uint8_t> square(int length)
{
    std::vector<uint8_t> data((size_t)length, 0);
    for (int i = 0; i < length / 2; i++)
        data[(size_t)i] = 255;
    return data;
}

TEST_F(Readback, FullScaleLoopingVoicesPlayTheirGainsAndClamp)
{
    // An audible side comes back to the start when only the last byte is left; a silent one
    // moves on modulo the whole length, and the right side takes the left side's position.
    struct Case {
        int count;
        int32_t pan;
        uint8_t left_high, left_low, right_high, right_low;
        int second_block_start;
    };
    const Case cases[] = {
        {1, 0, 187, 69, 187, 69, 690 % 99},       // gain 15 each side: 255 -> +59, 0 -> -59
        {1, -0x8000, 250, 5, 128, 128, 690 % 99}, // gain 31 on the left: +122, -123
        {1, 0x7fff, 128, 128, 250, 5, 690 % 100},
        {3, -0x8000, 255, 0, 128, 128, 690 % 99}, // three of them overflow both ways
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pan);
        open();
        std::vector<uint8_t> data = square(100);
        for (int i = 0; i < c.count; i++)
            voice(data, 0, 1, 0x7fff, c.pan);
        for (int block = 0; block < 2; block++) {
            std::vector<uint8_t> out = mix();
            ASSERT_EQ(out.size(), 2u * CAPTURE_FRAMES);
            int start = block ? c.second_block_start : 0;
            for (int i = 0; i < CAPTURE_FRAMES; i++) {
                int high = data[(size_t)((start + i) % 99)] == 255;
                ASSERT_EQ(out[2 * i], high ? c.left_high : c.left_low) << block << " " << i;
                ASSERT_EQ(out[2 * i + 1], high ? c.right_high : c.right_low) << block << " " << i;
            }
        }
        close_all();
    }
}

TEST_F(Readback, TheBudgetGoesToTheLoudestSidesLeftAndRightInTurn)
{
    // Byte 132 at gain 15 adds 1, at gain 31 adds 2: the sums count the audible sides.
    struct Case {
        const char *options;
        int loud; // a hard-left voice at gain 31 besides the seventeen centred ones
        uint8_t left, right;
    };
    const Case cases[] = {
        {"", 0, 136, 136},                   // 8 + 8 of the 34 sides
        {"[sound-channels:8]", 0, 132, 132}, // 4 + 4
        {"", 1, 138, 135},                   // the loud side first, then 8 left and 7 right
        {"[sound-channels:1]", 1, 130, 128}, // only the loud side
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.options) + std::to_string(c.loud));
        open(CAPTURE_RATE, c.options);
        std::vector<uint8_t> data(64, 132);
        for (int i = 0; i < 17; i++)
            voice(data, 0, 1, 0x7fff, 0);
        if (c.loud)
            voice(data, 0, 1, 0x7fff, -0x8000);
        std::vector<uint8_t> out = mix();
        ASSERT_EQ(out.size(), 2u * CAPTURE_FRAMES);
        for (int i = 0; i < CAPTURE_FRAMES; i++) {
            ASSERT_EQ(out[2 * i], c.left) << i;
            ASSERT_EQ(out[2 * i + 1], c.right) << i;
        }
        close_all();
    }
}

TEST_F(Readback, AOneShotVoiceEndsBeforeItsLastByteOnBothSides)
{
    open();
    AudioVoice *v = voice(std::vector<uint8_t>(100, 255), 0, 0, 0x7fff, 0);
    std::vector<uint8_t> out = mix();
    for (int i = 0; i < CAPTURE_FRAMES; i++) {
        uint8_t want = i < 99 ? 187 : 128;
        ASSERT_EQ(out[2 * i], want) << i;
        ASSERT_EQ(out[2 * i + 1], want) << i;
    }
    EXPECT_EQ(kova_voice_position(v), 0);
    EXPECT_EQ(mix(), std::vector<uint8_t>(2 * CAPTURE_FRAMES, 128));

    // Played again it starts over.
    kova_voice_play(v);
    EXPECT_EQ(mix(), out);
}

TEST_F(Readback, ResamplingAtCreationUsesEachByteTwice)
{
    // The second case overflows 32 bits in length x rate and in the frames that fit.
    struct Case {
        int32_t mixer_rate, voice_rate, length;
    };
    const Case cases[] = {{22050, 11025, 1000}, {CAPTURE_RATE, CAPTURE_RATE / 2, 32768}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        std::vector<uint8_t> data((size_t)c.length), doubled;
        for (int i = 0; i < c.length; i++) {
            data[(size_t)i] = (uint8_t)(i * 37 % 256);
            doubled.push_back(data[(size_t)i]);
            doubled.push_back(data[(size_t)i]);
        }
        // The same blocks as from the doubled bytes at the mixer's own rate.
        std::vector<uint8_t> blocks[2];
        int32_t positions[2];
        for (int run = 0; run < 2; run++) {
            open(c.mixer_rate);
            AudioVoice *v = run ? voice(doubled, 0, 1, 0x7fff, 0) : voice(data, c.voice_rate, 1, 0x7fff, 0);
            for (int block = 0; block < 4; block++) {
                std::vector<uint8_t> out = mix();
                blocks[run].insert(blocks[run].end(), out.begin(), out.end());
            }
            positions[run] = kova_voice_position(v);
            close_all();
        }
        EXPECT_EQ(blocks[0], blocks[1]);
        EXPECT_EQ(positions[0], positions[1]);
        EXPECT_NE(std::count(blocks[0].begin(), blocks[0].end(), blocks[0][0]), (long)blocks[0].size());
    }
}

TEST_F(Readback, AVolumeChangeWaitsForTheNextMiddleCrossing)
{
    std::vector<uint8_t> data = half_waves();
    AudioVoice *v = voices[0];
    kova_voice_set_volume(v, 0x3fff); // gain 15 -> 7
    std::vector<uint8_t> out = mix();
    for (int i = 0; i < CAPTURE_FRAMES; i++) {
        uint8_t want;
        if (i < 7)
            want = 161; // 200 at gain 15, up to the crossing at byte 100
        else
            want = data[(size_t)((100 + i - 7) % 199)] == 200 ? 143 : 114; // gain 7
        ASSERT_EQ(out[2 * i], want) << i;
        ASSERT_EQ(out[2 * i + 1], want) << i;
    }
}

TEST_F(Readback, AStoppedVoiceFadesAtItsCrossingAndLeavesTheMix)
{
    half_waves();
    AudioVoice *v = voices[0];
    kova_voice_stop(v);
    std::vector<uint8_t> out = mix();
    for (int i = 0; i < CAPTURE_FRAMES; i++)
        ASSERT_EQ(out[2 * i], i < 7 ? 161 : 128) << i;
    EXPECT_EQ(kova_voice_position(v), 0);
    EXPECT_EQ(mix(), std::vector<uint8_t>(2 * CAPTURE_FRAMES, 128));
}

TEST_F(Readback, ClonesShareTheSampleAndOutliveTheOriginal)
{
    open();
    std::vector<uint8_t> silence(100, 128), data = square(100);
    AudioVoice *original = kova_voice_new(device, 100, silence.data(), 0);
    ASSERT_NE(original, nullptr);
    AudioVoice *clone = kova_voice_clone(original);
    ASSERT_NE(clone, nullptr);
    voices.push_back(clone);
    EXPECT_EQ(mix(), std::vector<uint8_t>(2 * CAPTURE_FRAMES, 128)); // both stopped
    kova_voice_write(original, 100, data.data(), 0);
    kova_voice_free(original);
    kova_voice_set_loop(clone, 1);
    kova_voice_play(clone);
    std::vector<uint8_t> out = mix(); // the write reached the clone's sample
    EXPECT_EQ(out[0], 187);
    EXPECT_EQ(out[2 * 60], 69);
}

TEST_F(Readback, EmptySamplesAndBadRatesAreRefused)
{
    open();
    uint8_t byte = 128;
    EXPECT_EQ(kova_voice_new(device, 0, &byte, 0), nullptr);
    EXPECT_EQ(kova_voice_new(device, -5, &byte, 0), nullptr);
    EXPECT_EQ(kova_voice_new(device, 1, &byte, 2 * CAPTURE_RATE), nullptr); // resampled to 0 bytes
    EXPECT_EQ(kova_voice_new(device, 1, &byte, -1), nullptr);
    EXPECT_EQ(kova_voice_new(device, 1, nullptr, 0), nullptr);

    // A looping voice of one byte can never be mixed; the block still ends.
    voice({255}, 0, 1, 0x7fff, 0);
    EXPECT_EQ(mix(), std::vector<uint8_t>(2 * CAPTURE_FRAMES, 128));
}

TEST_F(Readback, OnlyOneDeviceOpensAndClosingLeavesEveryOperationHarmless)
{
    open();
    EXPECT_EQ(kova_audio_open_readback(nullptr, CAPTURE_RATE, CAPTURE_FRAMES), nullptr);
    EXPECT_EQ(kova_audio_open(nullptr), nullptr);
    EXPECT_EQ(kova_audio_update(device), 1);
    kova_audio_close(device);
    device = nullptr;

    uint8_t byte = 128;
    EXPECT_EQ(kova_voice_new(nullptr, 1, &byte, 0), nullptr);
    EXPECT_EQ(kova_audio_mix_block(nullptr), nullptr);
    EXPECT_EQ(kova_voice_play(nullptr), 0);
    EXPECT_EQ(kova_voice_position(nullptr), 0);
    EXPECT_EQ(kova_audio_update(nullptr), 1);
}

TEST(RingWrite, WrapsTakesANonNegativeModuloAndKeepsTheTailOfALongWrite)
{
    struct Case {
        int32_t length, position;
        const char *ring; // after writing "abcdefghijklmnopqrstuvwxyz"[0, length) into 8 dots
    };
    const Case cases[] = {
        {3, 2, "..abc..."},
        {4, 6, "cd....ab"},
        {2, -1, "b......a"},   // -1 is the last byte, not before the ring
        {3, -17, "bc.....a"},  // -17 mod 8 = 7
        {8, 3, "fghabcde"},
        {10, 1, "hijcdefg"},   // the last 8 bytes land from position 3 on
        {0, 5, "........"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ring);
        std::string ring(8, '.');
        const char *letters = "abcdefghijklmnopqrstuvwxyz";
        EXPECT_EQ(kova_ring_write((uint8_t *)ring.data(), 8, (const uint8_t *)letters, c.length,
                                  c.position),
                  1);
        EXPECT_EQ(ring, c.ring);
    }
    uint8_t ring[8] = {};
    EXPECT_EQ(kova_ring_write(ring, 8, ring, -1, 0), 0);

    // A 0x9000-byte write at 0x100 into 0x8000 bytes puts its last 0x8000 bytes from 0x1100 on.
    std::vector<uint8_t> big(0x8000, 0), data(0x9000);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = (uint8_t)(i / 0x100);
    kova_ring_write(big.data(), 0x8000, data.data(), 0x9000, 0x100);
    EXPECT_EQ(big[0x1100], data[0x1000]);
    EXPECT_EQ(big[0x7fff], data[0x1000 + 0x7fff - 0x1100]);
    EXPECT_EQ(big[0x0000], data[0x1000 + 0x8000 - 0x1100]);
    EXPECT_EQ(big[0x10ff], data[0x8fff]);
}

TEST(DirectSoundLevels, HundredthsOfADecibelByLevelAndPan)
{
    struct Level {
        int32_t level, db;
    };
    const Level levels[] = {
        {0, -10000}, {-1, -10000}, {32, -6020},  {0x4000, -602},
        {0x3fff, -603}, {100, -5035}, {0x7fff, 0}, {0x8000, 0},
    };
    for (const Level &l : levels)
        EXPECT_EQ(kova_dsound_db_from_level(l.level), l.db) << l.level;

    struct Voice {
        int32_t volume, pan, volume_value, pan_value;
    };
    const Voice voices[] = {
        {0x7fff, 0, -603, 0},           // half the volume on each side
        {0x7fff, -0x8000, 0, -10000},   // full volume, all left
        {0x7fff, 0x4000, -250, 603},
        {0x4000, -0x4000, -851, -603},
        {0, 0, -10000, 0},
    };
    for (const Voice &v : voices) {
        int32_t volume_value = 1, pan_value = 1;
        kova_dsound_volume_pan(v.volume, v.pan, &volume_value, &pan_value);
        EXPECT_EQ(volume_value, v.volume_value) << v.volume << " " << v.pan;
        EXPECT_EQ(pan_value, v.pan_value) << v.volume << " " << v.pan;
    }
}

// The SDL driver on SDL's dummy device, and on a driver that does not exist.
struct SdlAudio : ::testing::Test {
    ScratchDir dir;
    std::string log_path;
    const char *old_driver = nullptr;
    std::string saved_driver;

    void SetUp() override
    {
        const char *driver = getenv("SDL_AUDIODRIVER");
        if (driver) {
            saved_driver = driver;
            old_driver = saved_driver.c_str();
        }
        log_path = dir.file("lastlog.txt");
        setenv("KOVA_LOGFILE", log_path.c_str(), 1);
        kova_base_reset();
    }

    void TearDown() override
    {
        if (old_driver)
            setenv("SDL_AUDIODRIVER", old_driver, 1);
        else
            unsetenv("SDL_AUDIODRIVER");
        unsetenv("KOVA_LOGFILE");
        setenv("KOVA_OPTIONS", "[messagebox:no]", 1);
        kova_base_reset();
    }
};

TEST_F(SdlAudio, TheDummyDeviceOpensPlaysAndCloses)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("KOVA_OPTIONS", "[messagebox:no][sound-channels:12]", 1);
    kova_base_reset();
    AudioDevice *device = kova_audio_open(nullptr);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(kova_audio_open(nullptr), nullptr);
    EXPECT_EQ(kova_audio_open_readback(nullptr, CAPTURE_RATE, CAPTURE_FRAMES), nullptr);
    EXPECT_EQ(kova_audio_mix_block(device), nullptr); // SDL's thread mixes by itself

    std::vector<uint8_t> data(0x8000, 128);
    AudioVoice *voice = kova_voice_new(device, 0x8000, data.data(), 0);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(kova_voice_set_loop(voice, 1), 1);
    EXPECT_EQ(kova_voice_set_volume(voice, 0), 1);
    EXPECT_EQ(kova_voice_play(voice), 1);
    // The callback moves the play position; the limit only stops a hung device.
    int32_t position = 0;
    for (int i = 0; i < 1000 && position == 0; i++) {
        kova_sleep(0, 10000);
        position = kova_voice_position(voice);
    }
    EXPECT_GT(position, 0);
    EXPECT_EQ(kova_voice_write(voice, 4, data.data(), position), 1);
    kova_voice_free(voice);
    kova_audio_close(device);

    std::string log = read_text_file(log_path);
    const char *lines[] = {"Opening waveOut audio...\n", "Found a ", "Waveout rate: 22050\n",
                           "Waveout channels: 12\n", "Waveout mixahead: 125\n", "Audio opened!\n",
                           "Audio thread begin\n", "Closing audio\n", "Audio thread end\n"};
    size_t at = 0;
    for (const char *line : lines) {
        size_t found = log.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << log;
        if (found != std::string::npos)
            at = found;
    }

    // Closed, it opens again.
    device = kova_audio_open(nullptr);
    EXPECT_NE(device, nullptr);
    kova_audio_close(device);
}

TEST_F(SdlAudio, MixaheadIsWholeFragmentsFromOneToThirtyTwo)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    struct Case {
        const char *options, *line;
    };
    const Case cases[] = {
        {"[sound-mixahead:10]", "Waveout mixahead: 15\n"}, // 10 ms is less than one fragment
        {"[sound-mixahead:1000]", "Waveout mixahead: 500\n"},
        {"[sound-rate:44100]", "Waveout rate: 44100\n"},
    };
    for (const Case &c : cases) {
        setenv("KOVA_OPTIONS", (std::string("[messagebox:no]") + c.options).c_str(), 1);
        setenv("KOVA_LOGFILE", log_path.c_str(), 1);
        kova_base_reset();
        AudioDevice *device = kova_audio_open(nullptr);
        EXPECT_NE(device, nullptr) << c.options;
        kova_audio_close(device);
        EXPECT_NE(read_text_file(log_path).find(c.line), std::string::npos) << c.options;
    }
}

TEST_F(SdlAudio, WithoutADeviceTheGameRunsSilent)
{
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_EQ(kova_audio_open(nullptr), nullptr);
    std::vector<uint8_t> data(16, 128);
    EXPECT_EQ(kova_voice_new(nullptr, 16, data.data(), 0), nullptr);
    std::string log = read_text_file(log_path);
    EXPECT_NE(log.find("Opening waveOut audio...\n"), std::string::npos);
    EXPECT_NE(log.find("No audio device\n"), std::string::npos);

    // With the driver switched off nothing is even tried.
    setenv("KOVA_OPTIONS", "[messagebox:no][waveout:no]", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    kova_base_reset();
    EXPECT_EQ(kova_audio_open(nullptr), nullptr);
    EXPECT_EQ(read_text_file(log_path), log);
}

} // namespace
