// Streams: the one file handle of the game, over a plain file, a byte range of an archive, or a
// gzip member inflated on the fly.
#pragma once

#include <stdint.h>
#include <stdio.h>
#include <zlib.h>

#if defined(__GNUC__)
#define FILE_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define FILE_PRINTF(f, a)
#endif

enum {
    STREAM_INPUT_SIZE = 16384,
    STREAM_WINDOW_SIZE = 1024,
};

struct Stream {
    FILE *file;
    int32_t base_offset; // of the stream's first byte in the container
    int32_t length;      // bytes that may be read: member size, else INT32_MAX
    int32_t consumed;    // bytes taken from the source, counting a pushed-back one
    int32_t pushed_back; // next character to return, or -1
    int32_t gzip;
    int32_t compressed_size; // gzip only, from here on
    int32_t compressed_read;
    int32_t end_of_stream; // also set when the compressed data is bad or cut short
    int32_t inflating;     // inflation is started and must be ended
    char *save_name; // of a save, its own name then its temporary's in one block; else null
    z_stream inflation;
    uint8_t input[STREAM_INPUT_SIZE];
    uint8_t window[STREAM_WINDOW_SIZE];
    uint8_t *window_read; // first inflated byte not handed out yet
};

// A stream over an open file positioned at base_offset; it owns the file from here on. A gzip
// stream parses its header at once: a bad header closes the file and gives null.
Stream *file_stream_new(FILE *file, int32_t base_offset, int32_t length, int gzip);

// The same for a plain stream in the caller's own record (no allocation); end it with
// file_close_keep.
void file_stream_init(Stream *stream, FILE *file, int32_t base_offset, int32_t length);

// Ends the inflation and closes the file; file_close also frees the stream.
void file_close_keep(Stream *stream);
void file_close(Stream *stream);
// Closes a stream that was written to: 1 when ok and the data reached the file, else 0 with
// "Error writing" and the name logged.
int file_close_written(Stream *stream, int ok, const char *name);

int file_gzip_start(Stream *stream); // 1 when the gzip header is good
int32_t file_gzip_read(Stream *stream, void *buffer, int32_t count);

int file_getc(Stream *stream);   // 0..255, or -1 at the end
int file_peekc(Stream *stream);  // the next byte, left in the push-back slot
char *file_gets(Stream *stream, char *buffer, int size);
int32_t file_read(Stream *stream, void *buffer, int32_t count);
int file_putc(Stream *stream, int byte); // 1 / 0
int file_puts(Stream *stream, const char *text);
size_t file_write(Stream *stream, const void *data, size_t count);
int file_printf(Stream *stream, const char *format, ...) FILE_PRINTF(2, 3);
// The shortest text, in the "C" locale, that reads back as the same float; nine digits always do.
enum { FILE_FLOAT_TEXT_SIZE = 32 };
void file_format_float(char out[FILE_FLOAT_TEXT_SIZE], float value);
int file_seek(Stream *stream, int32_t offset); // from the stream's start; 1 / 0
int file_flush(Stream *stream);
