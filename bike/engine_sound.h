// Engine sound: each rider's looping voice, synthesised from the engine speed.
#pragma once

#include "services/util/sim_constants.h"

struct AudioVoice;
struct Bike;

struct EngineSound {
    AudioVoice *voice; // none without audio
};

extern EngineSound engine_sounds[MAX_RIDERS]; // by rider slot

// Once per frame per rider; gain is the caller's loudness factor.
void engine_sound_update(Bike *bike, EngineSound *sound, float gain);
