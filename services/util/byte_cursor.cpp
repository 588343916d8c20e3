// The bounded byte cursor.
#include "services/util/byte_cursor.h"

// Makes cursors over a caller's buffer and moves integers through them, low byte first; each maker
// leaves the other direction's pointer null, so a call the wrong way sets overflow.
ByteCursor byte_reader(const uint8_t *data, int32_t size)
{
    return {data, nullptr, size, 0, 0};
}

ByteCursor byte_writer(uint8_t *data, int32_t size)
{
    return {nullptr, data, size, 0, 0};
}

uint32_t byte_get(ByteCursor *c, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; i++) {
        if (!c->in || c->position >= c->size) {
            c->overflow = 1;
            return 0;
        }
        // The bytes 0x34, 0x12 give 0x1234.
        value |= (uint32_t)c->in[c->position++] << (8 * i);
    }
    return value;
}

// Bytes put before the end was reached stay written.
void byte_put(ByteCursor *c, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++) {
        if (!c->out || c->position >= c->size) {
            c->overflow = 1;
            return;
        }
        c->out[c->position++] = (uint8_t)(value >> (8 * i));
    }
}
