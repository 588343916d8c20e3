// Streams: member limits, lines, seeking, the push-back slot, and gzip members good and bad.
#include "services/files/file_layer.h"
#include "tests/services/file_fixtures.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string>

namespace {

// A stream over bytes that starts at offset 3 of its file and is size bytes long, as an
// archive member is.
Stream *member_over(const std::string &bytes, int32_t size)
{
    FILE *file = tmpfile();
    // Three bytes in front of the member make a position counted from the start of the file differ
    // from one counted from the start of the member.
    fwrite("HDR", 1, 3, file);
    fwrite(bytes.data(), 1, bytes.size(), file);
    // C requires a repositioning between writing and reading the same FILE; this one also puts it
    // at the member's first byte.
    fseek(file, 3, SEEK_SET);
    return file_stream_new(file, 3, size, 0);
}

// With the default size only the end of the file limits the compressed input; a smaller size cuts
// it as an archive member's length would.
Stream *gzip_over(const std::string &bytes, int32_t size = INT32_MAX)
{
    FILE *file = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), file);
    rewind(file);
    return file_stream_new(file, 0, size, 1);
}

// A fixed seed gives the same bytes on each run. The top byte is used because the low bits of such
// a generator repeat after short periods.
std::string noise(size_t size)
{
    std::string out(size, '\0');
    uint32_t x = 12345;
    for (char &c : out) {
        x = x * 1103515245u + 12345u;
        c = (char)(x >> 24);
    }
    return out;
}

TEST(FileStream, MemberStopsAtItsEndAndSeeksBack)
{
    Stream *s = member_over("0123456789tail", 10);
    char buffer[100];
    EXPECT_EQ(file_read(s, buffer, 100), 10);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    EXPECT_EQ(file_getc(s), -1);
    EXPECT_EQ(file_gets(s, buffer, 100), nullptr);

    // Valid positions are 0 to size - 1, so 10 is refused in a 10-byte member. A good seek works
    // even after the end was reached.
    EXPECT_EQ(file_seek(s, 10), 0);
    EXPECT_EQ(file_seek(s, -1), 0);
    EXPECT_EQ(file_seek(s, 7), 1);
    EXPECT_EQ(file_getc(s), '7');
    EXPECT_EQ(file_seek(s, 0), 1);
    EXPECT_EQ(read_rest(s), "0123456789");
    file_close(s);
}

TEST(FileStream, LinesAreCutToTheBuffer)
{
    Stream *s = stream_over("abcdefghij\nlast");
    char buffer[16];
    // A size of 8 holds seven characters and the terminator. The rest of the line stays for the
    // next call, and a newline that fits is kept.
    EXPECT_STREQ(file_gets(s, buffer, 8), "abcdefg");
    EXPECT_STREQ(file_gets(s, buffer, 8), "hij\n");
    // Room for the terminator alone gives an empty string and takes nothing: "last" is still there
    // for the next call.
    EXPECT_STREQ(file_gets(s, buffer, 1), "");
    EXPECT_STREQ(file_gets(s, buffer, 16), "last");
    EXPECT_EQ(file_gets(s, buffer, 16), nullptr);
    file_close(s);
}

TEST(FileStream, EveryReadTakesThePushedBackCharacterFirst)
{
    Stream *s = stream_over("12 rest of it");
    int32_t n;
    EXPECT_EQ(file_scanf(s, "%d", &n), 1);
    char buffer[8];
    EXPECT_EQ(file_read(s, buffer, 3), 3);
    // The blank that ended the number 12 waits in the push-back slot and must come out ahead of
    // the buffered bytes. The peek below then refills the slot with the s for file_gets.
    EXPECT_EQ(std::string(buffer, 3), " re");
    EXPECT_EQ(file_peekc(s), 's');
    EXPECT_STREQ(file_gets(s, buffer, 8), "st of i");
    file_close(s);
}

TEST(FileStream, GzipHeadersWithAnyFieldsInflateAlike)
{
    std::string text;
    for (int i = 0; i < 400; i++)
        text += "line " + std::to_string(i) + " of the text\n";
    // Each optional field moves the start of the deflate data, so a field skipped by the wrong
    // length spoils the text. The last combination has them all at once.
    for (int flags : std::initializer_list<int>{0, GZ_NAME, GZ_COMMENT, GZ_NAME | GZ_COMMENT, GZ_EXTRA, GZ_HCRC,
                      GZ_EXTRA | GZ_NAME | GZ_COMMENT | GZ_HCRC}) {
        Stream *s = gzip_over(gzip_member(text, flags));
        ASSERT_NE(s, nullptr) << "flags " << flags;
        char buffer[3000];
        EXPECT_EQ(file_read(s, buffer, 3000), 3000) << "flags " << flags;
        EXPECT_EQ(std::string(buffer, 3000), text.substr(0, 3000)) << "flags " << flags;
        // A gzip stream refuses to seek, even to 0, and the refusal must not move it: the next
        // read goes on at byte 3000.
        EXPECT_EQ(file_seek(s, 0), 0);
        EXPECT_EQ(read_rest(s), text.substr(3000)) << "flags " << flags;
        EXPECT_EQ(file_getc(s), -1);
        file_close(s);
    }
}

TEST(FileStream, GzipInputRefillsAndByteReadsAgree)
{
    // Incompressible, so the compressed data spans several input buffers.
    std::string data = noise(70000);
    std::string packed = gzip_member(data);
    Stream *whole = gzip_over(packed);
    EXPECT_EQ(read_rest(whole), data);
    file_close(whole);

    Stream *bytes = gzip_over(packed);
    std::string out;
    // The int keeps a data byte of 255 apart from the -1 that marks the end.
    for (int c; (c = file_getc(bytes)) >= 0;)
        out += (char)c;
    EXPECT_EQ(out, data);
    file_close(bytes);

    // Inside an archive the member's size bounds the compressed bytes read.
    Stream *member = gzip_over(packed + "trailing bytes of the next member", (int32_t)packed.size());
    EXPECT_EQ(read_rest(member), data);
    file_close(member);
}

TEST(FileStream, CutOrDamagedDeflateDataEndsTheRead)
{
    std::string data = noise(5000);
    std::string packed = gzip_member(data);
    Stream *cut = gzip_over(packed.substr(0, packed.size() / 2));
    ASSERT_NE(cut, nullptr);
    std::string got = read_rest(cut);
    EXPECT_LT(got.size(), data.size());
    // Whatever was inflated before the cut must be a true prefix; the damage shows only as a short
    // read.
    EXPECT_EQ(got, data.substr(0, got.size()));
    file_close(cut);

    std::string damaged = packed;
    // Starting at 20 spares the 10-byte header, so the stream still opens and the fault is met
    // while inflating.
    for (size_t i = 20; i < damaged.size(); i += 7)
        damaged[i] = (char)0xff;
    Stream *bad = gzip_over(damaged);
    ASSERT_NE(bad, nullptr);
    // Only the length is checked, since damaged codes can still decode to other bytes before the
    // read ends.
    EXPECT_LE(read_rest(bad).size(), data.size());
    file_close(bad);
}

TEST(FileStream, BadGzipHeadersAreRefused)
{
    const std::string good = gzip_member("data");
    // Most rows spoil one thing: a short fixed part, the first magic byte, the method, a reserved
    // flag, or an optional field that runs past the end. Explicit lengths are needed because the
    // zero bytes would otherwise end the literals. The extra field claims 0x7fff bytes where 11
    // follow.
    const std::string cases[] = {
        "",
        std::string("\x1f\x8b\x08\x00\x00\x00", 6),
        "\x1e" + good.substr(1),
        good.substr(0, 2) + '\x07' + good.substr(3),
        good.substr(0, 3) + '\x20' + good.substr(4),
        std::string("\x1f\x8b\x08\x08\0\0\0\0\0\3name-without-end", 26),
        std::string("\x1f\x8b\x08\x10\0\0\0\0\0\3comment-without-end", 29),
        std::string("\x1f\x8b\x08\x04\0\0\0\0\0\3\xff\x7f" "short extra", 23),
        std::string("\x1f\x8b\x08\x04\0\0\0\0\0\3\x01", 11),
        std::string("\x1f\x8b\x08\x02\0\0\0\0\0\3\x01", 11),
    };
    for (const std::string &bytes : cases)
        EXPECT_EQ(gzip_over(bytes), nullptr) << testing::PrintToString(bytes);

    // The header must lie within the member: cut it there and it is bad.
    EXPECT_EQ(gzip_over(gzip_member("data", GZ_NAME), 15), nullptr);
}

TEST(FileStream, WritesGoToThePlainFile)
{
    ScratchDir dir;
    Stream *s = file_open(dir.file("out.txt").c_str(), "w");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(file_putc(s, 'A'), 1);
    EXPECT_GE(file_puts(s, "bc\n"), 0);
    EXPECT_EQ(file_write(s, "de", 2), 2u);
    // The result counts the characters written: " 7 1.50 x" is nine and the newline makes ten.
    EXPECT_EQ(file_printf(s, " %d %.2f %s\n", 7, 1.5, "x"), 10);
    EXPECT_EQ(file_flush(s), 0);
    file_close(s);
    EXPECT_EQ(read_text_file(dir.file("out.txt")), "Abc\nde 7 1.50 x\n");
}

} // namespace
