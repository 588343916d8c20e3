// The program's own formatted input over a stream. It follows C's scanf closely, except that a
// literal format character that does not match ends the scan with -1, "%x" takes no "0x" prefix,
// and there are no "e"/"E" conversions ("%f" still reads exponents).
#pragma once

#include "services/files/file_stream.h"

#include <stdarg.h>
#include <stdint.h>

enum {
    SCAN_SUPPRESS = 1, // "*": read but store nothing
    SCAN_SHORT = 2,    // "h": the destination is an int16_t
};

// The number of storing conversions done; -1 when a literal does not match, or when the data
// ends before the first conversion. The character after the last one taken stays pushed back.
int file_scanf(Stream *stream, const char *format, ...);
// The same scan over a text (the arguments of a line already read); -1 for an empty text.
int file_scan_text(const char *text, const char *format, ...);

// One integer of the given base (0: from its prefix, 8, 10, 16) within width characters
// (0: no limit), stored through the next pointer of args unless suppressed.
// 1 done, 0 no match, -1 the data has ended at the start.
int file_scan_integer(Stream *stream, va_list *args, int base, int width, int flags);

int32_t file_read_int(Stream *stream); // one "%d", or INT32_MIN when none can be read
void file_skip_comments(Stream *stream); // blank lines and "#" comment lines
