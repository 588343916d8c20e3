// Engine sound. Nothing is synthesised yet: no voice is ever made, so the update has nothing to
// feed.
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
