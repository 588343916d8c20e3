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
