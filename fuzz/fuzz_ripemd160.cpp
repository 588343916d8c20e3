// Feeding bytes in pieces must give the digest of feeding them at once.
#include "services/util/ripemd160.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    size_t piece = data[0] + 1u;
    data++;
    size--;

    Ripemd160Context whole, pieces;
    ripemd160_init(&whole);
    ripemd160_update(&whole, data, size);
    ripemd160_final(&whole);

    ripemd160_init(&pieces);
    for (size_t at = 0; at < size; at += piece)
        ripemd160_update(&pieces, data + at, size - at < piece ? size - at : piece);
    ripemd160_final(&pieces);

    if (memcmp(whole.digest, pieces.digest, 20) != 0)
        abort();
    return 0;
}
