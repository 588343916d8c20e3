// Any "KOVA_OPTIONS" text: queries never crash and integer answers stay in their ranges.
#include "platform/kova.h"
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
    int rate = kova_option_int("sound-rate", 22050);
    if (rate < 4000 || rate > 192000)
        abort();
    int channels = kova_option_int("sound-channels", 16);
    if (channels < 1 || channels > 256)
        abort();
    kova_option_int(std::string(80, 'n').c_str(), 3);
    return 0;
}
