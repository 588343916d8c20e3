// RIPEMD-160 against the published test vectors, fed whole and in pieces.
#include "services/util/ripemd160.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Writes the high four bits of each byte first, so 0x9c becomes "9c" and the digest becomes 40
// lower-case digits.
std::string hex(const uint8_t digest[20])
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 20; i++) {
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 15];
    }
    return text;
}

// The piece size must be above zero or the loop never advances. Empty data makes no update call at
// all, so the digest then comes from init and final alone. The last piece may be shorter: 80 bytes
// in pieces of 63 are fed as 63 and 17.
std::string digest_in_pieces(const std::string &data, size_t piece)
{
    Ripemd160Context ctx;
    ripemd160_init(&ctx);
    for (size_t at = 0; at < data.size(); at += piece)
        ripemd160_update(&ctx, data.data() + at, std::min(piece, data.size() - at));
    ripemd160_final(&ctx);
    return hex(ctx.digest);
}

struct Vector {
    std::string input;
    const char *digest;
};

// The lengths matter as well as the text: 56 and 62 bytes fit a 64-byte block but leave no room
// for the padding byte and 8-byte length, so a second block is needed; 80 bytes cross a block by
// themselves.
const Vector vectors[] = {
    {"", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
    {"a", "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe"},
    {"abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
    {"message digest", "5d0689ef49d2fae572b881b123a85ffa21595f36"},
    {"abcdefghijklmnopqrstuvwxyz", "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "b0e20b6e3116640286ed3a87a5713079b21f5189"},
    {std::string(80, ' ').replace(0, 80, "1234567890123456789012345678901234567890"
                                         "1234567890123456789012345678901234567890"),
     "9b752e45573d4b39f4dbd3323cab82bf63326bfb"},
    {std::string(1000000, 'a'), "52783243c1697bdbe16d37f97f68f08325dc1528"},
};

TEST(Ripemd160, PublishedVectorsInAnyPieceSize)
{
    // Size + 1 feeds everything in one call and is still non-zero for the empty input. The others
    // sit on and around the 64-byte block, where buffered bytes are carried between updates.
    for (const Vector &v : vectors)
        for (size_t piece : {v.input.size() + 1, (size_t)1, (size_t)63, (size_t)64, (size_t)65})
            EXPECT_EQ(digest_in_pieces(v.input, piece), v.digest)
                << v.input.size() << " bytes in pieces of " << piece;
}

TEST(Ripemd160, HexComparison)
{
    Ripemd160Context ctx;
    ripemd160_init(&ctx);
    ripemd160_update(&ctx, "abc", 3);
    ripemd160_final(&ctx);
    EXPECT_EQ(ripemd160_equals_hex("8eb208f7e05d987a9b044a8e98c6b087f15a0bfc", ctx.digest), 1);
    EXPECT_EQ(ripemd160_equals_hex("8EB208F7E05D987A9B044A8E98C6B087F15A0BFC", ctx.digest), 1);
    EXPECT_EQ(ripemd160_equals_hex("8eb208f7e05d987a9b044a8e98c6b087f15a0bfd", ctx.digest), 0);
    // Together with the line above, this changes the last and then the first digit, so both ends
    // of the digest are compared. A matching prefix alone isn't enough.
    EXPECT_EQ(ripemd160_equals_hex("9eb208f7e05d987a9b044a8e98c6b087f15a0bfc", ctx.digest), 0);
    EXPECT_EQ(ripemd160_equals_hex("8eb208", ctx.digest), 0);
    EXPECT_EQ(ripemd160_equals_hex("", ctx.digest), 0);
}

} // namespace
