// The fuzz targets' input as a plain stream over the bytes in memory.
#pragma once

#include "services/files/file_stream.h"

#include <stdint.h>
#include <stdio.h>

// Null for empty or oversized input; the caller closes it with file_close.
inline Stream *fuzz_stream(const uint8_t *data, size_t size)
{
    if (size < 1 || size > INT32_MAX)
        return nullptr;
    FILE *file = fmemopen((void *)data, size, "rb");
    return file ? file_stream_new(file, 0, (int32_t)size, 0) : nullptr;
}
