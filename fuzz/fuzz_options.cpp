// Any "KOVA_OPTIONS" text: queries never crash and the audio options stay in their ranges.
#include "platform/kova.h"
#include "platform/kova_local.h"
#include "platform/kova_test.h"

#include <stdint.h>
#include <stdlib.h>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text((const char *)data, size);
    text = text.c_str(); // the environment holds no NUL
    setenv("KOVA_OPTIONS", text.c_str(), 1);
    kova_base_reset();
    kova_option_bool("threaded", 0);
    kova_option_bool("dsnd", 1);
    kova_option_int("sound-rate", 22050);
    int32_t rate = kova_sound_rate_option();
    if (rate < KOVA_SOUND_RATE_MIN || rate > KOVA_SOUND_RATE_MAX)
        abort();
    int32_t channels = kova_sound_channels_option();
    if (channels < 0 || channels > KOVA_SOUND_CHANNELS_MAX)
        abort();
    int32_t mixahead = kova_sound_mixahead_fragments();
    if (mixahead < 1 || mixahead > 32)
        abort();
    kova_option_int(std::string(80, 'n').c_str(), 3);
    return 0;
}
