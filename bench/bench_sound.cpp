// Sound speed: 40 riders' engine sounds fed and mixed through the readback mixer as the frame
// loop and "--record-audio" do it, in frames of 1/64 s (two mixed blocks of 690 stereo frames
// each), with the default budget of 16 audible voice sides and with every side audible; and the
// worst frame, in which every rider synthesises its most of 8820 samples.
#include "bike/engine_sound.h"
#include "platform/kova.h"
#include "services/util/memory.h"
#include "tests/bike/dynamics_world.h"

#include <chrono>
#include <stdio.h>
#include <stdlib.h>

namespace {

const double MEASURE_SECONDS = 2;
const int RIDERS = 40;

// Frames per second of wall time; worst: every update synthesises its most.
double frames_per_second(const char *options, bool worst)
{
    setenv("KOVA_OPTIONS", options, 1);
    DynamicsWorld world;
    world.ground([](float, float) { return 10.0f; }, 8, 4);
    audio_device = kova_audio_open_readback(nullptr, 88320, 690);
    if (!audio_device)
        return 0;
    for (int i = 0; i < RIDERS; i++) {
        Bike *bike = world.add_bike("av250(2009)", 100.0f + 6 * (i % 10), 100.0f + 8 * (i / 10), 0);
        engine_sound_create(&engine_sounds[i], bike, nullptr);
    }
    float listener[3] = {130, 15, 90};
    engine_sound_set_listener(listener, nullptr, nullptr);

    using Clock = std::chrono::steady_clock;
    Clock::time_point start = Clock::now();
    int frames = 0;
    double elapsed = 0;
    while (elapsed < MEASURE_SECONDS) {
        for (int i = 0; i < RIDERS; i++) {
            EngineSound *sound = &engine_sounds[i];
            if (worst)
                sound->write_pos = (kova_voice_position(sound->voice) + 4410 - 8820 +
                                    ENGINE_SOUND_RING) % ENGINE_SOUND_RING;
            engine_sound_update(world.bikes[(size_t)i], sound, 1);
        }
        kova_audio_mix_block(audio_device);
        kova_audio_mix_block(audio_device);
        frames++;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
    for (int i = 0; i < RIDERS; i++)
        engine_sound_free(&engine_sounds[i]);
    kova_audio_close(audio_device);
    audio_device = nullptr;
    engine_sound_set_listener(nullptr, nullptr, nullptr);
    return frames / elapsed;
}

} // namespace

int main()
{
    struct Run {
        const char *what, *options;
        bool worst;
    };
    const Run runs[] = {
        {"budget 16", "[messagebox:no]", false},
        {"all 80 sides heard", "[messagebox:no][sound-channels:80]", false},
        {"8820 samples each", "[messagebox:no]", true},
    };
    int failed = 0;
    for (const Run &run : runs) {
        double rate = frames_per_second(run.options, run.worst);
        if (rate == 0) {
            printf("40 riders, %s: the readback device did not open\n", run.what);
            failed = 1;
            continue;
        }
        printf("40 riders, %-20s: %8.0f frames per second (%.1f x real time at 64 fps)\n",
               run.what, rate, rate / 64);
    }
    return failed;
}
