// Engine sound: each rider's looping voice, synthesised from the engine speed.
#pragma once

#include "services/util/sim_constants.h"

struct AudioVoice;
struct Bike;

enum { PIPE_TAPS = 16 };

// The exhaust pipe: reflections of the signal, each a ring offset (32768 minus its delay in
// samples) and a gain.
struct PipeInfo {
    int tap_position[PIPE_TAPS];
    float tap_gain[PIPE_TAPS];
};

struct EngineSound {
    AudioVoice *voice; // none without audio
    PipeInfo pipe;
};

extern EngineSound engine_sounds[MAX_RIDERS]; // by rider slot

// Race start: prepares the rider's sound; pipeinfo names the bike's exhaust file or is null.
void engine_sound_create(EngineSound *sound, Bike *bike, const char *pipeinfo);
void engine_sound_free(EngineSound *sound); // drops the voice; harmless without one
void engine_sound_set_volume(EngineSound *sound, float volume);

// Once per frame per rider; gain is the caller's loudness factor.
void engine_sound_update(Bike *bike, EngineSound *sound, float gain);

// Taps first..last (clamped to 0..15) of a pipe length ft long, spread from the full length
// down to length - spread, sharing gain; the delays are kept inside the ring.
void pipe_set_taps(PipeInfo *pipe, float length, float spread, float gain, int first, int last);
