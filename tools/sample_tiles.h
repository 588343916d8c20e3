// The sample track's ground tiles: three base materials, the transitions between grass and dirt
// and between dirt and packed dirt, their images and the "tileinfo" that describes them.
#pragma once

enum SampleMaterial {
    SAMPLE_GRASS,
    SAMPLE_DIRT,
    SAMPLE_PACKED,
    SAMPLE_MATERIALS,
};

// The tile whose corners have these materials, in the order (-x, -z), (+x, -z), (-x, +z),
// (+x, +z). Corners of three materials, which the sample track never makes, give dirt.
int sample_tile_index(const SampleMaterial corners[4]);

// Writes every tile image and "tileinfo" into track_folder; the images are named as
// texture_folder + "/" + file name in "tileinfo" (an "@" game-file folder). 1 / 0, logged.
int sample_write_tiles(const char *track_folder, const char *texture_folder);
