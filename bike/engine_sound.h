// Engine sound: each rider's looping voice, synthesised from the engine speed.
#pragma once

#include "services/util/sim_constants.h"

struct AudioVoice;
struct Bike;

struct EngineSound {
    AudioVoice *voice; // none without audio
};

extern EngineSound engine_sounds[MAX_RIDERS]; // by rider slot

// Race start: prepares the rider's sound; pipeinfo names the bike's exhaust file or is null.
void engine_sound_create(EngineSound *sound, Bike *bike, const char *pipeinfo);
void engine_sound_free(EngineSound *sound); // drops the voice; harmless without one
void engine_sound_set_volume(EngineSound *sound, float volume);

// Once per frame per rider; gain is the caller's loudness factor.
void engine_sound_update(Bike *bike, EngineSound *sound, float gain);
