// Writing images for the sample data in any format the game reads, through the game's writers.
#pragma once

#include <stdint.h>

enum DataImageFormat {
    DATA_IMAGE_PNG,        // 1 to 4 channels, with an optional text chunk
    DATA_IMAGE_PPM,        // 3 channels
    DATA_IMAGE_PGM,        // 1 channel
    DATA_IMAGE_PREDICTIVE, // "K6" for 3 channels, "K7" for 4
};

struct DataImage {
    const uint8_t *pixels; // top row first
    int32_t width;
    int32_t height;
    int channels;
    const char *png_text; // PNG only: "[mip_max_alpha]", "[mip_custom]" or null
};

// 1 / 0; a format that cannot hold the image's channels is refused and logged.
int data_write_image(const char *path, const DataImage *image, DataImageFormat format);
