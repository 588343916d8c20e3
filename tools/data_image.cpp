// Writes sample images through the image writers of the game, so the reader always agrees.
#include "tools/data_image.h"

#include "platform/kova.h"
#include "services/gfx/image.h"

// Picks the game's writer for the wanted format after checking that the format can hold the
// image's channel count. A matching case returns the writer's own result; a count that does not
// fit breaks out of the switch to the shared log line and 0, before a writer is called.
int data_write_image(const char *path, const DataImage *image, DataImageFormat format)
{
    const int channels = image->channels;
    switch (format) {
    case DATA_IMAGE_PNG:
        if (channels >= 1 && channels <= 4)
            return image_png_write(path, image->pixels, image->width, image->height, channels,
                                   image->png_text);
        break;
    case DATA_IMAGE_PPM:
        if (channels == 3)
            return image_write_ppm(path, image->pixels, image->width, image->height);
        break;
    case DATA_IMAGE_PGM:
        if (channels == 1)
            return image_write_pgm(path, image->pixels, image->width, image->height);
        break;
    case DATA_IMAGE_PREDICTIVE:
        if (channels == 3 || channels == 4)
            return image_write_predictive(path, image->pixels, image->width, image->height, channels);
        break;
    }
    kova_log("An image of %d channels can't be written as '%.900s'\n", channels, path);
    return 0;
}
