// The formatted input: results, stored values and what is left in the stream, case by case.
#include "services/files/file_scan.h"
#include "tests/services/file_fixtures.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string>

namespace {

// Each row is one file_scanf call on a fresh stream. The test compares the return value, the
// stored number and the text still unread, so a row also fixes how many characters a conversion
// takes.
struct IntCase {
    const char *input;
    const char *format;
    // The result is -1 when input ends before a conversion or a literal fails to match, and 0 when
    // the first conversion meets a wrong character. So "b5" under "a%d" gives -1, but "x" under
    // "%d" gives 0.
    int result;
    int32_t value; // checked when result is 1
    const char *rest;
};

// A leading 0 makes "%i" read octal, so "09" stops at the 9 with value 0. "%x" takes no 0x prefix
// and leaves "x1f". A width counts the sign: "%5d" on "-1234567" takes "-1234". 4294967297 is 2^32
// + 1 and wraps to 1.
const IntCase int_cases[] = {
    {"  -42x", "%d", 1, -42, "x"},
    {"7", "%d %d", 1, 7, ""},
    {"", "%d", -1, 0, ""},
    {"   ", "%d", -1, 0, ""},
    {"x", "%d", 0, 0, "x"},
    {"+15", "%d", 1, 15, ""},
    {"0x1f", "%i", 1, 31, ""},
    {"017", "%i", 1, 15, ""},
    {"0", "%i", 1, 0, ""},
    {"09", "%i", 1, 0, "9"},
    {"0x1f", "%x", 1, 0, "x1f"},
    {"ff", "%X", 1, 255, ""},
    {"-17", "%o", 1, -15, ""},
    {"-1234567", "%5d", 1, -1234, "567"},
    {"4294967297", "%d", 1, 1, ""},
    {"a5", "a%d", 1, 5, ""},
    {"b5", "a%d", -1, 0, "b5"},
    {"5 6", "%*d %d", 1, 6, ""},
    {"%d", "%%", 0, 0, "d"},
    {"x", "%%", -1, 0, "x"},
    {"7", "%y", 0, 0, "7"},
};

TEST(FileScan, IntegerConversionsAndLiterals)
{
    for (const IntCase &c : int_cases) {
        Stream *s = stream_over(c.input);
        int32_t value = 0, second = 0;
        int result = file_scanf(s, c.format, &value, &second);
        EXPECT_EQ(result, c.result) << c.format << " on '" << c.input << "'";
        if (c.result == 1) {
            EXPECT_EQ(value, c.value) << c.format << " on '" << c.input << "'";
        }
        // The character that ends a number must come back: for "  -42x" the x was looked at but is
        // still first here.
        EXPECT_EQ(read_rest(s), c.rest) << c.format << " on '" << c.input << "'";
        file_close(s);
    }
}

struct FloatCase {
    const char *input;
    int result;
    double value;
    const char *rest;
};

// A lone "." counts as zero, while "e5" has no mantissa and is refused untouched. Some characters
// are taken without effect: the e of "3e", and the sign of "-" although that conversion fails.
const FloatCase float_cases[] = {
    {"1.5e2", 1, 150.0, ""},
    {"-.5", 1, -0.5, ""},
    {".", 1, 0.0, ""},
    {"e5", 0, 0.0, ""},
    {"1.2.3", 1, 1.2, ".3"},
    {"2.5E-1;", 1, 0.25, ";"},
    {"3e", 1, 3.0, ""},
    {"0.1", 1, 0.1, ""},
    {"123456789012345678901234567890", 1, 1.2345678901234568e29, ""},
    {"1e-4000", 1, 0.0, ""},
    {"0e99999", 1, 0.0, ""},
    {"-", 0, 0.0, ""},
};

TEST(FileScan, FloatingConversion)
{
    for (const FloatCase &c : float_cases) {
        Stream *s = stream_over(c.input);
        // No row expects -99, so a result of 1 without a store shows up even where the expected
        // value is 0.
        double value = -99.0;
        EXPECT_EQ(file_scanf(s, "%lf", &value), c.result) << c.input;
        if (c.result == 1) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.input;
        }
        EXPECT_EQ(read_rest(s), c.rest) << c.input;
        file_close(s);
    }

    Stream *s = stream_over("1e99999 0.1 2");
    float f;
    long double ld;
    double d;
    EXPECT_EQ(file_scanf(s, "%lf %Lf %f", &d, &ld, &f), 3);
    EXPECT_TRUE(isinf(d));
    // Where long double is wider than double, this fails if the number is rounded to double on the
    // way.
    EXPECT_EQ(ld, 0.1L);
    EXPECT_EQ(f, 2.0f);
    file_close(s);
}

TEST(FileScan, VectorFormatOfTheGameFiles)
{
    float v[5];
    Stream *s = stream_over("[ 1 2 3 ] 4 5");
    // A blank in the format matches any run of white space, even none, so the last one does no
    // harm at the end of input.
    EXPECT_EQ(file_scanf(s, " [ %f %f %f ] %f %f ", &v[0], &v[1], &v[2], &v[3], &v[4]), 5);
    EXPECT_EQ(v[4], 5.0f);
    file_close(s);

    s = stream_over("( 1 2 3 ) 4 5");
    EXPECT_EQ(file_scanf(s, " [ %f %f %f ] %f %f ", &v[0], &v[1], &v[2], &v[3], &v[4]), -1);
    file_close(s);

    // A literal that fails after a conversion still gives -1.
    s = stream_over("1 2 )");
    EXPECT_EQ(file_scanf(s, "%f %f ]", &v[0], &v[1]), -1);
    EXPECT_EQ(v[1], 2.0f);
    file_close(s);
}

struct TextCase {
    const char *input;
    const char *format;
    int result;
    const char *stored;
    const char *rest;
};

// In a set, a "]" right after the "[" and a "-" right before the closing "]" are plain members. A
// set that is never closed matches nothing. "%3c" on "ab" returns -1 yet has already stored both
// characters.
const TextCase text_cases[] = {
    {"abcdefghijklmnopqrst uv", "%15s", 1, "abcdefghijklmno", "pqrst uv"},
    {"  word\tnext", "%15s", 1, "word", "\tnext"},
    {"ab", "%3c", -1, "ab", ""},
    {" ab", "%2c", 1, " a", "b"},
    {"#comment\nnext", " %1[#]%*[^\n]", 1, "#", "\nnext"},
    {"#\nnext", " %1[#]%*[^\n]", 1, "#", "\nnext"},
    {"  abc", " %1[#]%*[^\n]", 0, "", "abc"},
    {"]]x", "%[]]", 1, "]]", "x"},
    {"a-b-c", "%[a-]", 1, "a-", "b-c"},
    {"hello world", "%[a-z]", 1, "hello", " world"},
    {"hello", "%[^l]", 1, "he", "llo"},
    {"abc", "%[abc", 0, "", "abc"},
    {"xyz", "%[a-c]", 0, "", "xyz"},
    {"", "%[a-c]", -1, "", ""},
};

TEST(FileScan, TextConversionsAndSets)
{
    for (const TextCase &c : text_cases) {
        Stream *s = stream_over(c.input);
        // "%c" stores no terminator, so the string comparison relies on these zeros.
        char buffer[32] = {};
        EXPECT_EQ(file_scanf(s, c.format, buffer), c.result) << c.format << " on '" << c.input << "'";
        EXPECT_STREQ(buffer, c.stored) << c.format << " on '" << c.input << "'";
        EXPECT_EQ(read_rest(s), c.rest) << c.format << " on '" << c.input << "'";
        file_close(s);
    }
}

TEST(FileScan, ShortDestinationsAndCountsOfTakenCharacters)
{
    Stream *s = stream_over("  70000 abc");
    int16_t small = 0, taken = 0;
    int32_t before = 0;
    EXPECT_EQ(file_scanf(s, "%n%hd %hn", &before, &small, &taken), 1);
    EXPECT_EQ(before, 0);
    EXPECT_EQ(small, (int16_t)70000);
    // Two blanks, five digits and the blank before "%hn" make 8; "%n" itself never adds to the
    // result.
    EXPECT_EQ(taken, 8);
    file_close(s);

    // "%n" counts from where this call starts, with the pushed-back character not yet taken.
    s = stream_over("12 34");
    int32_t a, n;
    EXPECT_EQ(file_scanf(s, "%d", &a), 1);
    EXPECT_EQ(file_scanf(s, " %d%n", &a, &n), 1);
    EXPECT_EQ(a, 34);
    EXPECT_EQ(n, 3);
    file_close(s);
}

TEST(FileScan, HelpersForNumbersAndComments)
{
    Stream *s = stream_over("\n# one\n  #two\n\n  # three\n42 x");
    file_skip_comments(s);
    EXPECT_EQ(file_read_int(s), 42);
    // The failed read takes the blank but leaves the x, which the next line finds.
    EXPECT_EQ(file_read_int(s), INT32_MIN);
    EXPECT_EQ(file_getc(s), 'x');
    file_close(s);
}

TEST(FileScan, TextScansLikeAStream)
{
    float a = 0, b = 0;
    int taken = 0;
    EXPECT_EQ(file_scan_text("1.5 -2e1  rest", "%f %f %n", &a, &b, &taken), 2);
    EXPECT_EQ(a, 1.5f);
    EXPECT_EQ(b, -20.0f);
    // "1.5", a blank, "-2e1" and two blanks: 3 + 1 + 4 + 2 = 10.
    EXPECT_EQ(taken, 10);
    EXPECT_EQ(file_scan_text("7 x", "%f %f", &a, &b), 1);
    EXPECT_EQ(file_scan_text("", "%f", &a), -1);
    EXPECT_EQ(file_scan_text("[4", " [ %f ]", &a), -1) << "a literal the text lacks";
    // The number was stored before the missing "]" turned the result into -1, so -1 does not mean
    // untouched arguments.
    EXPECT_EQ(a, 4.0f);
}

} // namespace
