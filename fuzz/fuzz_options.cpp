// Any "KOVA_OPTIONS" text: queries never crash and the audio options stay in their ranges.
#include "platform/kova.h"
#include "platform/kova_local.h"
#include "platform/kova_test.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <string>

enum { TEXT_MAX = 16384 };
static const char NAME[] = "KOVA_OPTIONS=";
// The environment's entry, owned here: setenv would keep every old value for the whole run.
static char s_entry[sizeof NAME + TEXT_MAX];

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > TEXT_MAX)
        return 0;
    if (!s_entry[0]) {
        memcpy(s_entry, NAME, sizeof NAME);
        putenv(s_entry);
    }
    memcpy(s_entry + sizeof NAME - 1, data, size); // the environment holds no NUL: a NUL ends it
    s_entry[sizeof NAME - 1 + size] = '\0';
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
