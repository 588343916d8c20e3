// The bounded byte cursor: packed records, demo frames and packets are read and written through
// it, little-endian, one byte at a time.
#pragma once

#include <stdint.h>

// A get past the end gives 0 and a put past the end is dropped; both set overflow, which the
// caller checks once, at the end.
struct ByteCursor {
    const uint8_t *in; // null when writing
    uint8_t *out;      // null when reading
    int32_t size;
    int32_t position;
    int32_t overflow;
};

ByteCursor byte_reader(const uint8_t *data, int32_t size);
ByteCursor byte_writer(uint8_t *data, int32_t size);

uint32_t byte_get(ByteCursor *cursor, int bytes); // 1 to 4 bytes, unsigned
void byte_put(ByteCursor *cursor, uint32_t value, int bytes);
