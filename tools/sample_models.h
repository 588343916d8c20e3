// The sample models: the starting gate and the statues of the sample track, with their textures.
#pragma once

struct SampleStatueModel {
    const char *model;   // "@" name of the ".km" file
    const char *texture; // "@" name of its texture
};

enum { SAMPLE_STATUE_MODELS = 3 };

// A tuff block, a banner frame and a tyre, for the track's "statues" file.
extern const SampleStatueModel sample_statue_models[SAMPLE_STATUE_MODELS];

// Writes "startgate.km" with "startgate.ppm", the statue models with their textures and the
// tyre's coarser levels below folder; 1 / 0, the reason logged.
int sample_write_models(const char *folder);
