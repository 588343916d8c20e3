// Engine sound: each rider's looping voice, synthesised from the engine speed and shaped by a
// model of the exhaust pipe, with Doppler, distance volume and pan from the listener.
#pragma once

#include "services/util/sim_constants.h"

#include <stdint.h>

struct AudioVoice;
struct Bike;
struct Stream;

enum {
    PIPE_TAPS = 16,            // reflections of the exhaust pipe
    PIPE_WAVEFORM_SIZE = 1024, // samples of one firing pulse
    ENGINE_SOUND_RING = 32768, // samples of the ring and bytes of the voice
};

inline constexpr int32_t ENGINE_SOUND_RATE = 44100; // Hz
inline constexpr float SPEED_OF_SOUND = 1140.63f; // ft/s

// The engine and exhaust parameters of one bike.
struct PipeInfo {
    const float *waveform;           // PIPE_WAVEFORM_SIZE floats, the shape of one firing pulse
    float pulses_per_rev;            // firings per crankshaft turn: 0.5 four-stroke, 1 two-stroke
    float misfire_torque[2];         // lb·ft: misfires are certain at [0] and stop at [1]
    float amplitude[2];              // pulse amplitude at closed and at full throttle
    int32_t tap_position[PIPE_TAPS]; // ring offset: ENGINE_SOUND_RING minus the delay in samples
    float tap_gain[PIPE_TAPS];
};

struct EngineSound {
    AudioVoice *voice; // the looping ENGINE_SOUND_RING-byte voice; none without audio
    PipeInfo pipe;
    float ring[ENGINE_SOUND_RING]; // the synthesised signal by write position
    float pulse_amplitude;         // of the current pulse
    float pulse_rate;              // firings per second
    float volume;                  // 1 at creation; 0 silences the rider
    int32_t write_pos;             // next ring and voice position to write
    int32_t phase;                 // 24-bit phase of the pulse train
    int32_t misfire;               // the current pulse misfires
};

extern EngineSound engine_sounds[MAX_RIDERS]; // by rider slot

// Where the sounds are heard from: the shell points these at its camera's position, its
// orientation (3 x 3 row by row, the first column the listener's right) and its velocity at
// start-up. Until then the listener rests at the origin facing -z.
void engine_sound_set_listener(const float *position, const float *orientation,
                               const float *velocity);

// Race start: prepares the rider's sound. skin names the bike's skin texture, whose name leads to
// its ".pipeinfo" file; null takes the bike's own skin.
void engine_sound_create(EngineSound *sound, Bike *bike, const char *skin);
void engine_sound_free(EngineSound *sound); // drops the voice; harmless without one
void engine_sound_set_volume(EngineSound *sound, float volume);

// Once per frame per rider; gain is the caller's loudness factor.
void engine_sound_update(Bike *bike, EngineSound *sound, float gain);

// How a source at a position (ft) moving at a velocity (ft/s) is heard from the listener: the
// voice's rate (Doppler), its volume (falling with distance, loudness 1 at full) and its pan
// (a source on the listener's right pans right).
struct SoundPlacement {
    int32_t rate;   // Hz
    int32_t volume; // 0..0x7fff
    int32_t pan;    // -0x7fff left .. 0x7fff right
};
SoundPlacement engine_sound_place(const float *source, const float *velocity, float loudness);

// Sets taps first..last (clamped to the 16) for a pipe of length ft whose reflections spread
// over its last spread ft, sharing gain; the others keep theirs. Non-finite values change nothing.
void pipe_set_taps(PipeInfo *pipe, float length, float spread, float gain, int first, int last);

// The pipe the bike starts with: the default of its engine type, retuned by the first
// ".pipeinfo" file found from skin (null: the default file only).
void pipe_load(PipeInfo *pipe, const char *skin, int two_stroke);
// Retunes pipe by the lines of an open ".pipeinfo" file: every tap silenced, then each line.
void pipe_read(PipeInfo *pipe, Stream *in);
