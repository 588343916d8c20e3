// Any bytes as an ".nrx" archive: a header that is taken gives members inside the archive, and
// each reads back exactly its size.
#include "platform/kova.h"
#include "services/files/file_layer.h"
#include "services/util/memory.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // fmemopen may refuse a zero-length buffer, so empty input ends here.
    if (size == 0)
        return 0;
    // fmemopen takes a writable buffer, so the streams run on a copy and data stays untouched as
    // the reference for the comparison below.
    std::vector<uint8_t> bytes(data, data + size);
    FILE *file = fmemopen(bytes.data(), size, "rb");
    if (!file)
        return 0;
    GrowArray index;
    mem_grow_array_create(&index, (int32_t)sizeof(FileIndexEntry));
    int ok = file_archive_parse(file, (int64_t)size, "fuzz.nrx", 2, &index);
    fclose(file);
    // A refused archive must leave the index empty, with no half-added members.
    if (!ok && index.count != 0)
        abort();

    FileIndexEntry *entries = (FileIndexEntry *)index.items;
    for (int32_t i = 0; i < index.count; i++) {
        const FileIndexEntry &e = entries[i];
        // The signs are tested first: a negative offset cast to size_t would become huge and could
        // wrap the sum back under size.
        if (e.size < 0 || e.offset < 0 || (size_t)e.offset + (size_t)e.size > size || e.rank != 2 ||
            strcmp(e.container, "fuzz.nrx") != 0)
            abort();
        FILE *member_file = fmemopen(bytes.data(), size, "rb");
        fseek(member_file, e.offset, SEEK_SET);
        Stream *member = file_stream_new(member_file, e.offset, e.size, 0);
        std::vector<uint8_t> out((size_t)e.size + 1);
        // Asks for one byte more than the member holds, so a stream that runs on into the next
        // member returns too much and is caught.
        if (file_read(member, out.data(), e.size + 1) != e.size ||
            memcmp(out.data(), data + e.offset, (size_t)e.size) != 0)
            abort();
        file_close(member);
        free(e.container);
    }
    free(index.items);
    return 0;
}
