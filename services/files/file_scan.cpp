// Formatted input over streams: the scanf that every text file of the game is read with.
//
// Each input character is first looked at (moved into the stream's push-back slot) and then
// taken (slot emptied), so a scan never reads a character it does not use: the one that ended the
// last conversion stays in the slot for the next read of any kind.
//
// Where this differs from C's scanf, the game's readers rely on it: a literal that does not match
// ends the scan with -1 whatever was stored, "%x" stops at the "x" of "0x", "%f" builds its value
// in extended precision from the decimal digits (so the result does not depend on the C library),
// and integers wrap at 32 bits. Integer destinations are int32_t (int16_t with "h") whatever the
// length marks say. White space is the "C" locale's.
#include "services/files/file_scan.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

enum {
    WIDTH_NONE = 1000000, // a conversion without width stops after this many characters
    EXPONENT_LIMIT = 100000, // beyond this every value is 0 or infinite already
};

struct Conversion {
    int width; // characters the field may take
    int flags; // SCAN_SUPPRESS, SCAN_SHORT
    int longs; // "l" marks
    int long_double; // "L", "q"
};

static int is_space(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

static int look(Stream *stream)
{
    return file_peekc(stream);
}

static void take(Stream *stream)
{
    stream->pushed_back = -1;
}

static void skip_space(Stream *stream)
{
    while (is_space(look(stream)))
        take(stream);
}

// Characters taken from the stream so far; a character sitting in the slot is not taken yet.
static int32_t position(const Stream *stream)
{
    return stream->consumed - (stream->pushed_back >= 0 ? 1 : 0);
}

static int digit_value(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

// Takes a leading "-" or "+", which is one character of the field; 1 after a "-".
static int take_sign(Stream *stream, int *used)
{
    int c = look(stream);
    if (c != '-' && c != '+')
        return 0;
    take(stream);
    (*used)++;
    return c == '-';
}

int file_scan_integer(Stream *stream, va_list *args, int base, int width, int flags)
{
    if (width <= 0)
        width = WIDTH_NONE;
    if (look(stream) < 0)
        return -1;
    int used = 0;
    int negative = take_sign(stream, &used);
    uint32_t value = 0;
    int c;
    int digits = 0;
    if (base == 0) {
        c = look(stream);
        if (used < width && c >= '1' && c <= '9') {
            base = 10;
        } else if (used < width && c == '0') {
            take(stream);
            used++;
            digits = 1;
            base = 8;
            c = look(stream);
            if (used < width && (c == 'x' || c == 'X')) {
                take(stream);
                used++;
                digits = 0;
                base = 16;
            }
        } else {
            return 0;
        }
    }
    while (used < width) {
        int d = digit_value(look(stream));
        if (d >= base)
            break;
        take(stream);
        used++;
        value = value * (uint32_t)base + (uint32_t)d;
        digits++;
    }
    if (digits == 0)
        return 0;
    if (negative)
        value = 0u - value;
    if (!(flags & SCAN_SUPPRESS)) {
        if (flags & SCAN_SHORT)
            *va_arg(*args, int16_t *) = (int16_t)value;
        else
            *va_arg(*args, int32_t *) = (int32_t)value;
    }
    return 1;
}

static long double power_of_ten(int n)
{
    static const long double bit_powers[] = {1e2048L, 1e1024L, 1e512L, 1e256L, 1e128L, 1e64L,
                                             1e32L,   1e16L,   1e8L,   1e4L,   1e2L,   1e1L};
    long double p = 1.0L;
    for (; n >= 4096; n -= 4096)
        p *= 1e4096L;
    for (int i = 0; i < 12; i++)
        if (n & (2048 >> i))
            p *= bit_powers[i];
    return p;
}

// 1 done, 0 no match, -1 the data has ended at the start.
static int scan_float(Stream *stream, int width, long double *result)
{
    if (look(stream) < 0)
        return -1;
    int used = 0;
    int negative = take_sign(stream, &used);
    int c;
    long double mantissa = 0.0L;
    int exponent = 0;
    int digits = 0;
    int point = 0;
    while (used < width) {
        c = look(stream);
        if (c >= '0' && c <= '9') {
            mantissa = mantissa * 10.0L + (c - '0');
            exponent -= point;
            digits++;
        } else if (c == '.' && !point) {
            point = 1;
        } else {
            break;
        }
        take(stream);
        used++;
    }
    c = look(stream);
    if (used < width && (c == 'e' || c == 'E')) {
        take(stream);
        used++;
        int sign = 1;
        c = look(stream);
        if (used < width && (c == '-' || c == '+')) {
            sign = c == '-' ? -1 : 1;
            take(stream);
            used++;
        }
        int given = 0;
        while (used < width && (c = look(stream)) >= '0' && c <= '9') {
            if (given < EXPONENT_LIMIT)
                given = given * 10 + (c - '0');
            take(stream);
            used++;
        }
        exponent += sign * given;
    }
    if (digits == 0 && !point)
        return 0;
    if (exponent > EXPONENT_LIMIT)
        exponent = EXPONENT_LIMIT;
    if (exponent < -EXPONENT_LIMIT)
        exponent = -EXPONENT_LIMIT;
    // Zero stays zero even where the power of ten has run out of range.
    long double value = 0.0L;
    if (mantissa != 0.0L)
        value = exponent >= 0 ? mantissa * power_of_ten(exponent)
                              : mantissa * (1.0L / power_of_ten(-exponent));
    *result = negative ? -value : value;
    return 1;
}

// Reads the set after "[" into member[]; returns the format after its closing "]", or null
// when the format ends first.
static const unsigned char *parse_set(const unsigned char *f, unsigned char member[256])
{
    int invert = 0;
    if (*f == '^') {
        invert = 1;
        f++;
    }
    for (int i = 0; i < 256; i++)
        member[i] = 0;
    if (*f == '\0')
        return nullptr;
    int previous = *f++;
    member[previous] = 1;
    while (*f != ']') {
        if (*f == '\0')
            return nullptr;
        if (*f == '-' && f[1] != ']' && f[1] != '\0') {
            for (int c = previous; c <= f[1]; c++)
                member[c] = 1;
            previous = f[1];
            f += 2;
            continue;
        }
        previous = *f++;
        member[previous] = 1;
    }
    if (invert)
        for (int i = 0; i < 256; i++)
            member[i] = !member[i];
    return f + 1;
}

// Characters of a set, or non-space characters for "s"; 0 when none was taken.
static int take_run(Stream *stream, int width, const unsigned char *member, char *out)
{
    int taken = 0;
    while (taken < width) {
        int c = look(stream);
        if (c < 0 || (member ? !member[c] : is_space(c)))
            break;
        take(stream);
        if (out)
            out[taken] = (char)c;
        taken++;
    }
    if (out)
        out[taken] = '\0';
    return taken;
}

static const unsigned char *parse_conversion(const unsigned char *f, Conversion *conv)
{
    conv->width = 0;
    conv->flags = 0;
    conv->longs = 0;
    conv->long_double = 0;
    for (;; f++) {
        if (*f >= '0' && *f <= '9') {
            conv->width = conv->width * 10 + (*f - '0');
            if (conv->width > WIDTH_NONE)
                conv->width = WIDTH_NONE;
        } else if (*f == '*') {
            conv->flags |= SCAN_SUPPRESS;
        } else if (*f == 'h') {
            conv->flags |= SCAN_SHORT;
        } else if (*f == 'l') {
            conv->longs++;
        } else if (*f == 'L' || *f == 'q') {
            conv->long_double = 1;
        } else {
            return f;
        }
    }
}

static void store_float(va_list *args, const Conversion *conv, long double value)
{
    if (conv->flags & SCAN_SUPPRESS)
        return;
    if (conv->long_double || conv->longs >= 2)
        *va_arg(*args, long double *) = value;
    else if (conv->longs == 1)
        *va_arg(*args, double *) = (double)value;
    else
        *va_arg(*args, float *) = (float)value;
}

static int integer_base(int conversion)
{
    switch (conversion) {
    case 'd': return 10;
    case 'i': return 0;
    case 'o': return 8;
    case 'x':
    case 'X': return 16;
    default: return -1;
    }
}

static int file_vscanf(Stream *stream, const char *format, va_list arguments)
{
    va_list args;
    va_copy(args, arguments);
    const int32_t start = position(stream);
    const unsigned char *f = (const unsigned char *)format;
    int count = 0;
    int result;
    for (;;) {
        if (*f == '\0') {
            result = count;
            break;
        }
        if (is_space(*f)) {
            skip_space(stream);
            f++;
            continue;
        }
        if (*f != '%') {
            if (look(stream) != *f) {
                result = -1;
                break;
            }
            take(stream);
            f++;
            continue;
        }

        Conversion conv;
        f = parse_conversion(f + 1, &conv);
        int conversion = *f;
        if (conversion == '\0') {
            result = count;
            break;
        }
        f++;
        const int store = !(conv.flags & SCAN_SUPPRESS);
        const int width = conv.width > 0 ? conv.width : WIDTH_NONE;

        if (conversion == '%') {
            if (look(stream) != '%') {
                result = -1;
                break;
            }
            take(stream);
            continue;
        }
        if (conversion == 'n') {
            if (store) {
                int32_t n = position(stream) - start;
                if (conv.flags & SCAN_SHORT)
                    *va_arg(args, int16_t *) = (int16_t)n;
                else
                    *va_arg(args, int32_t *) = n;
            }
            continue;
        }

        unsigned char member[256];
        if (conversion == '[') {
            f = parse_set(f, member);
            if (!f) {
                result = count;
                break;
            }
        } else if (conversion != 'c' && conversion != 's' && conversion != 'f' &&
                   integer_base(conversion) < 0) {
            result = count;
            break;
        }
        if (conversion != 'c' && conversion != '[')
            skip_space(stream);
        if (look(stream) < 0) {
            result = count > 0 ? count : -1;
            break;
        }

        int done;
        if (integer_base(conversion) >= 0) {
            done = file_scan_integer(stream, &args, integer_base(conversion), width, conv.flags) == 1;
        } else if (conversion == 'f') {
            long double value;
            done = scan_float(stream, width, &value) == 1;
            if (done)
                store_float(&args, &conv, value);
        } else if (conversion == 'c') {
            char *out = store ? va_arg(args, char *) : nullptr;
            int want = conv.width > 0 ? conv.width : 1;
            int taken = 0;
            for (; taken < want; taken++) {
                int c = look(stream);
                if (c < 0)
                    break;
                take(stream);
                if (out)
                    out[taken] = (char)c;
            }
            if (taken < want) {
                result = count > 0 ? count : -1;
                break;
            }
            done = 1;
        } else {
            char *out = store ? va_arg(args, char *) : nullptr;
            done = take_run(stream, width, conversion == '[' ? member : nullptr, out) > 0;
        }
        if (!done) {
            result = count;
            break;
        }
        if (store)
            count++;
    }
    va_end(args);
    return result;
}

int file_scanf(Stream *stream, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int result = file_vscanf(stream, format, args);
    va_end(args);
    return result;
}

int file_scan_text(const char *text, const char *format, ...)
{
    size_t length = strlen(text);
    if (length == 0 || length > INT32_MAX)
        return -1;
    FILE *file = fmemopen((void *)text, length, "rb");
    if (!file)
        return -1;
    // Settings and console lines scan many short texts: no stream or stdio buffer is allocated.
    setvbuf(file, nullptr, _IONBF, 0);
    Stream stream;
    file_stream_init(&stream, file, 0, (int32_t)length);
    va_list args;
    va_start(args, format);
    int result = file_vscanf(&stream, format, args);
    va_end(args);
    file_close_keep(&stream);
    return result;
}

int32_t file_read_int(Stream *stream)
{
    int32_t value;
    if (file_scanf(stream, "%d", &value) != 1)
        return INT32_MIN;
    return value;
}

void file_skip_comments(Stream *stream)
{
    for (;;) {
        int32_t before = position(stream);
        int32_t taken;
        file_scanf(stream, " #%*[^\n]%n", &taken);
        if (position(stream) == before)
            return;
    }
}
