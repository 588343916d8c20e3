// Fixtures for the file tests: gzip members built by hand and streams over bytes.
#include "tests/services/file_fixtures.h"

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <stdio.h>

// Builds the member in file order: a fixed header, the fields chosen by flags, a raw deflate
// stream, then the trailer.
std::string gzip_member(const std::string &data, int flags)
{
    std::string out = {'\x1f', '\x8b', 8, (char)flags, 1, 2, 3, 4, 0, 3};
    // Optional fields must follow in this order. The lengths are explicit because the bytes
    // contain zeros, and the split literal keeps the "e" of "extra" out of the hex escape.
    if (flags & GZ_EXTRA)
        out += std::string("\x05\x00" "extra", 7);
    if (flags & GZ_NAME)
        out += std::string("name.txt\0", 9);
    if (flags & GZ_COMMENT)
        out += std::string("a comment\0", 10);
    if (flags & GZ_HCRC)
        out += std::string("\x12\x34", 2);

    z_stream z = {};
    // The negative window bits leave out zlib's own wrapper, as the gzip header and trailer are
    // written by hand here.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string packed(deflateBound(&z, data.size()), '\0');
    z.next_in = (Bytef *)data.data();
    z.avail_in = (uInt)data.size();
    z.next_out = (Bytef *)packed.data();
    z.avail_out = (uInt)packed.size();
    deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);
    out += packed;

    uint32_t crc = (uint32_t)crc32(0, (const Bytef *)data.data(), (uInt)data.size());
    uint32_t size = (uint32_t)data.size();
    // Both words go low byte first: a size of 300 becomes 2C 01 00 00.
    for (uint32_t word : {crc, size})
        for (int i = 0; i < 4; i++)
            out += (char)(word >> (8 * i));
    return out;
}

Stream *stream_over(const std::string &bytes)
{
    FILE *file = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), file);
    // Without this, reading would start at the end of the bytes just written.
    rewind(file);
    return file_stream_new(file, 0, INT32_MAX, 0);
}

std::string read_rest(Stream *stream)
{
    std::string out;
    char block[700];
    int32_t got;
    // A negative result also ends the loop, so a read error looks like the end.
    while ((got = file_read(stream, block, sizeof block)) > 0)
        out.append(block, (size_t)got);
    return out;
}

void put_file(const std::string &path, const std::string &bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}
