// Any bytes through the image readers: damaged headers and cut data are refused, never read
// past, and what is returned holds a whole MIP chain.
#include "services/gfx/image.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <vector>

static void check_chain(uint8_t *pixels, int32_t w, int32_t h, int channels)
{
    if (!pixels)
        return;
    if (!image_size_ok(w, h))
        abort();
    // Touch the last byte of the block: a short block shows up under the address sanitizer.
    volatile uint8_t last = pixels[image_chain_bytes(w, h, channels) - 1];
    (void)last;
    free(pixels);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    int reader = data[0] % 6;
    std::vector<uint8_t> bytes(data + 1, data + size);
    if (bytes.empty())
        return 0;
    int32_t w = 0, h = 0, channels = 0;
    if (reader < 3) {
        FILE *file = fmemopen(bytes.data(), bytes.size(), "rb");
        if (!file)
            return 0;
        Stream *s = file_stream_new(file, 0, INT32_MAX, 0);
        if (reader == 0) {
            check_chain(image_read_rgb(s, &w, &h), w, h, 3);
        } else if (reader == 1) {
            free(image_read_pgm(s, &w, &h));
        } else {
            char magic[16];
            if (file_scanf(s, "%15s", magic) == 1)
                check_chain(image_read_predictive(magic, s, 4, &w, &h), w, h, 4);
        }
        file_close(s);
        return 0;
    }

    static char path[64];
    if (!path[0])
        snprintf(path, sizeof path, "/tmp/fuzz_image.%d", (int)getpid());
    FILE *file = fopen(path, "wb");
    if (!file)
        return 0;
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    if (reader == 3) {
        uint8_t *pixels = image_png_read(path, &w, &h, &channels);
        check_chain(pixels, w, h, channels);
    } else if (reader == 4) {
        uint16_t *samples = image_png_read_grey16(path, &w, &h);
        if (samples && !image_size_ok(w, h))
            abort();
        free(samples);
    } else {
        check_chain(image_load_rgba(path, &w, &h), w, h, 4);
    }
    return 0;
}
