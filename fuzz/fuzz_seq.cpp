// Any bytes as a ".seq" animation after its magic: bad headers, frame indexes, sizes and cut
// frames are refused without reading past the data; without a GL context nothing is uploaded.
#include "services/gfx/texture_local.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text((const char *)data, size);
    // Frame lines name files; keep the fuzzer away from devices that could block.
    if (size == 0 || text.find("/dev") != std::string::npos || text.find("/proc") != std::string::npos)
        return 0;
    FILE *file = fmemopen(text.data(), text.size(), "rb");
    if (!file)
        return 0;
    Stream *stream = file_stream_new(file, 0, INT32_MAX, 0);
    if (tex_anim_load(stream, 0, 0) != 0)
        __builtin_trap();
    file_close(stream);
    return 0;
}
