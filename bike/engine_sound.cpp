// Engine sound. Nothing is synthesised yet: no voice is ever made, so the update has nothing to
// feed; the pipe's taps are already set as the synthesis will read them.
#include "bike/engine_sound.h"

EngineSound engine_sounds[MAX_RIDERS];

void engine_sound_update(Bike *bike, EngineSound *sound, float gain)
{
    (void)bike;
    (void)sound;
    (void)gain;
}

void engine_sound_create(EngineSound *sound, Bike *bike, const char *pipeinfo)
{
    (void)bike;
    (void)pipeinfo;
    sound->voice = nullptr;
}

void engine_sound_free(EngineSound *sound)
{
    sound->voice = nullptr;
}

void engine_sound_set_volume(EngineSound *sound, float volume)
{
    (void)sound;
    (void)volume;
}

static const double SAMPLE_RATE = 44100.0;
static const double SPEED_OF_SOUND = 1140.63; // ft/s
enum { RING_SIZE = 32768 };

// Samples to the pipe's end and back, kept to what the ring holds (nonsense lengths included).
static int tap_delay(double feet)
{
    double delay = 2.0 * SAMPLE_RATE * feet / SPEED_OF_SOUND;
    if (!(delay > 0))
        return 0;
    return delay < RING_SIZE - 1 ? (int)delay : RING_SIZE - 1;
}

void pipe_set_taps(PipeInfo *pipe, float length, float spread, float gain, int first, int last)
{
    int f = first < 0 ? 0 : (first > PIPE_TAPS - 1 ? PIPE_TAPS - 1 : first);
    int e = last < f ? f : (last > PIPE_TAPS - 1 ? PIPE_TAPS - 1 : last);
    double m = spread < length ? spread : length;
    int n = e - f;
    if (n == 0) {
        pipe->tap_gain[f] = gain;
        pipe->tap_position[f] = RING_SIZE - tap_delay(length);
        return;
    }
    for (int k = 0; k <= n; k++) {
        double shorter = m * (k + (double)k * k / ((double)n * n)) / (n + 1);
        pipe->tap_gain[f + k] = gain / (float)(n + 1);
        pipe->tap_position[f + k] = RING_SIZE - tap_delay(length - shorter);
    }
}
