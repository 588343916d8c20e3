// The sample models: the starting gate and the statues of the sample track, with their textures.
#pragma once

struct SampleStatueModel {
    const char *model;   // "@" name of the ".km" file
    const char *texture; // "@" name of its texture
};

enum { SAMPLE_STATUE_MODELS = 4 };

// The barrier board that fences the course in: this long (along its x), standing this high.
constexpr float SAMPLE_BARRIER_LENGTH = 16, SAMPLE_BARRIER_HEIGHT = 16;

// A tuff block, a banner frame, a tyre and a barrier board, for the track's "statues" file.
extern const SampleStatueModel sample_statue_models[SAMPLE_STATUE_MODELS];

// Writes "startgate.km" with "startgate.ppm", the statue models with their textures and the
// tyre's coarser levels below folder; 1 / 0, the reason logged.
int sample_write_models(const char *folder);
