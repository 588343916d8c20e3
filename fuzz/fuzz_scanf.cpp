// The formatted input over any text, with the game's formats and with formats from the input
// whose text conversions have widths that fit their destinations.
#include "services/files/file_layer.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

const char *const game_formats[] = {
    "%d", "%f", "%15s", " %80s ", " %1023s ", " %1[#]%*[^\n]", "%n", " [ %f %f %f ] %f %f ",
    "%f %f %f %f %f %d %d", "%d %f %f %f ", " #%*[^\n]%n", "%i %x %o %hd %lf %Lf %c%3c",
};

enum { DESTINATIONS = 8, DESTINATION_SIZE = 1104, TEXT_WIDTH_MAX = 1024 };

// 1 when every storing conversion of format fits a destination and there are few enough.
static int format_fits(const char *format)
{
    int stores = 0;
    for (const unsigned char *f = (const unsigned char *)format; *f; f++) {
        if (*f != '%')
            continue;
        f++;
        int width = 0, suppress = 0;
        for (;; f++) {
            if (*f >= '0' && *f <= '9')
                width = width * 10 + (*f - '0') > 1000000 ? 1000000 : width * 10 + (*f - '0');
            else if (*f == '*')
                suppress = 1;
            else if (!strchr("hlLq", *f) || !*f)
                break;
        }
        if (!*f)
            return stores <= DESTINATIONS;
        if (*f == '%')
            continue;
        if (strchr("sc[", *f) && !suppress && (width == 0 || width > TEXT_WIDTH_MAX))
            return 0;
        if (!suppress)
            stores++;
        if (*f == '[') {
            f++;
            if (*f == '^')
                f++;
            if (!*f)
                return stores <= DESTINATIONS;
            f++;
            while (*f && *f != ']')
                f++;
            if (!*f)
                return stores <= DESTINATIONS;
        }
    }
    return stores <= DESTINATIONS;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    std::string format;
    size_t at = 1;
    if (data[0] < 128) {
        format = game_formats[data[0] % (sizeof game_formats / sizeof game_formats[0])];
    } else {
        while (at < size && data[at] != 0 && format.size() < 64)
            format += (char)data[at++];
        at++;
        if (!format_fits(format.c_str()))
            return 0;
    }
    std::vector<uint8_t> text(data + (at < size ? at : size), data + size);
    text.push_back('\n');
    FILE *file = fmemopen(text.data(), text.size(), "rb");
    if (!file)
        return 0;
    Stream *s = file_stream_new(file, 0, INT32_MAX, 0);
    alignas(16) static char slots[DESTINATIONS][DESTINATION_SIZE];
    for (int round = 0; round < 64 && file_peekc(s) >= 0; round++) {
        int32_t before = s->consumed;
        file_scanf(s, format.c_str(), slots[0], slots[1], slots[2], slots[3], slots[4], slots[5],
                   slots[6], slots[7]);
        if (s->consumed == before)
            file_getc(s);
    }
    file_skip_comments(s);
    file_read_int(s);
    file_close(s);
    return 0;
}
