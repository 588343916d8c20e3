// Any bytes as a gzip file or gzip member: a bad header is refused, and reading any good one
// ends, in lines, blocks or bytes.
#include "services/files/file_layer.h"

#include <stdint.h>
#include <stdlib.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks how the rest is read and whether it is a member of limited size.
    int how = data[0];
    std::vector<uint8_t> bytes(data + 1, data + size);
    if (bytes.empty())
        bytes.push_back(0);
    FILE *file = fmemopen(bytes.data(), bytes.size(), "rb");
    if (!file)
        return 0;
    int32_t limit = how & 1 ? (int32_t)(bytes.size() / 2) : INT32_MAX;
    Stream *s = file_stream_new(file, 0, limit, 1);
    if (!s)
        return 0;
    char buffer[3000];
    size_t total = 0;
    for (int step = 0;; step++) {
        int kind = (how >> 1) % 3;
        if (kind == 0) {
            int c = file_getc(s);
            if (c < 0)
                break;
            total++;
        } else if (kind == 1) {
            if (!file_gets(s, buffer, 1 + (step * 37) % (int)sizeof buffer))
                break;
            total++;
        } else {
            int32_t got = file_read(s, buffer, 1 + (step * 611) % (int32_t)sizeof buffer);
            if (got <= 0)
                break;
            total += (size_t)got;
        }
        if (total > (4u << 20))
            break; // a small input can inflate to a great deal; enough has been read
    }
    file_close(s);
    return 0;
}
