// Streams: byte, line, block and printf access to plain files, archive members and gzip members.
//
// A stream is a window onto a container file: bytes base_offset .. base_offset + length of it.
// For a plain file the window is the whole file (length is the largest int32); for a member of an
// ".nrx" archive it is the member's byte range, so reads stop at the member's end although the
// FILE goes on. `consumed` counts the bytes taken from the source and is what the window limit
// and "%n" of the formatted input look at.
//
// One byte of look-ahead sits in the push-back slot. The formatted input looks at a character by
// moving it into the slot and takes it by emptying the slot; every reading operation here takes
// the slot's byte first, so after a scan the next read of any kind starts exactly where the scan
// stopped. The slot's byte was counted in `consumed` when it was read from the source.
//
// A gzip stream reads the container's bytes (the member's range, or the whole file) as one gzip
// member (RFC 1952): the header is parsed here from the first input buffer, the deflate data is
// inflated with zlib's raw inflate in steps of one 1 KiB output window, and the trailer is never
// looked at. Only the first member of a multi-member file is read. A gzip stream cannot seek.
// Damaged or cut-short deflate data ends the stream with what inflated so far, logged once.
#include "services/files/file_stream.h"

#include "platform/kova.h"
#include "services/util/memory.h"

#include <initializer_list>
#include <locale.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

// Text files are written the same whatever locale the process runs in.
static locale_t c_locale(void)
{
    static locale_t locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return locale;
}

void file_stream_init(Stream *stream, FILE *file, int32_t base_offset, int32_t length)
{
    memset(stream, 0, offsetof(Stream, input));
    stream->file = file;
    stream->base_offset = base_offset;
    stream->length = length;
    stream->pushed_back = -1;
    stream->window_read = stream->window;
}

Stream *file_stream_new(FILE *file, int32_t base_offset, int32_t length, int gzip)
{
    Stream *stream = (Stream *)mem_alloc(sizeof(Stream));
    file_stream_init(stream, file, base_offset, length);
    stream->gzip = gzip ? 1 : 0;
    if (stream->gzip && !file_gzip_start(stream)) {
        file_close(stream);
        return nullptr;
    }
    return stream;
}

void file_close_keep(Stream *stream)
{
    if (stream->inflating)
        inflateEnd(&stream->inflation);
    stream->inflating = 0;
    if (stream->file)
        fclose(stream->file);
    stream->file = nullptr;
}

void file_close(Stream *stream)
{
    if (!stream)
        return;
    file_close_keep(stream);
    free(stream->save_name);
    free(stream);
}

int file_close_written(Stream *stream, int ok, const char *name)
{
    ok = fflush(stream->file) == 0 && ok;
    ok = fclose(stream->file) == 0 && ok;
    stream->file = nullptr;
    file_close(stream);
    if (!ok)
        kova_log("Error writing '%.900s'\n", name);
    return ok;
}

static int32_t fill_input(Stream *stream)
{
    int32_t want = stream->compressed_size - stream->compressed_read;
    if (want > STREAM_INPUT_SIZE)
        want = STREAM_INPUT_SIZE;
    size_t got = want > 0 ? fread(stream->input, 1, (size_t)want, stream->file) : 0;
    stream->compressed_read += (int32_t)got;
    stream->inflation.next_in = stream->input;
    stream->inflation.avail_in = (uInt)got;
    return (int32_t)got;
}

// Length of the header at the start of the first `got` input bytes, or -1 for a bad one. Every
// step is bounded by what was read: a short file or a name without its NUL is a bad header.
static int32_t gzip_header_length(const uint8_t *in, int32_t got)
{
    enum { FLAG_HCRC = 2, FLAG_EXTRA = 4, FLAG_NAME = 8, FLAG_COMMENT = 16 };
    if (got < 10 || in[0] != 0x1f || in[1] != 0x8b || in[2] != 8 || in[3] >= 32)
        return -1;
    int flags = in[3];
    int32_t at = 10; // after modification time, extra flags and operating system
    if (flags & FLAG_EXTRA) {
        if (got - at < 2)
            return -1;
        int32_t extra = in[at] | in[at + 1] << 8;
        at += 2;
        if (got - at < extra)
            return -1;
        at += extra;
    }
    for (int text_flag : {FLAG_NAME, FLAG_COMMENT}) {
        if (!(flags & text_flag))
            continue;
        const void *nul = memchr(in + at, 0, (size_t)(got - at));
        if (!nul)
            return -1;
        at = (int32_t)((const uint8_t *)nul - in) + 1;
    }
    if (flags & FLAG_HCRC) {
        if (got - at < 2)
            return -1;
        at += 2;
    }
    return at;
}

int file_gzip_start(Stream *stream)
{
    stream->compressed_size = stream->length;
    stream->compressed_read = 0;
    stream->length = INT32_MAX;
    stream->end_of_stream = 0;
    memset(&stream->inflation, 0, sizeof stream->inflation);
    stream->inflation.zalloc = Z_NULL;
    stream->inflation.zfree = Z_NULL;
    stream->inflation.opaque = Z_NULL;
    stream->inflation.next_out = stream->window;
    stream->inflation.avail_out = STREAM_WINDOW_SIZE;
    stream->window_read = stream->window;

    int32_t got = fill_input(stream);
    int32_t header = gzip_header_length(stream->input, got);
    if (header < 0)
        return 0;
    stream->inflation.next_in = stream->input + header;
    stream->inflation.avail_in = (uInt)(got - header);
    if (inflateInit2(&stream->inflation, -15) != Z_OK)
        return 0;
    stream->inflating = 1;
    return 1;
}

// Inflates into the window's free space until it is full or the deflate data ends.
static void inflate_window(Stream *stream)
{
    z_stream *z = &stream->inflation;
    while (z->avail_out > 0) {
        if (z->avail_in == 0)
            fill_input(stream);
        int rc = inflate(z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            stream->end_of_stream = 1;
            return;
        }
        if (rc != Z_OK) {
            kova_log("gzip data is damaged or ends early (%s)\n", z->msg ? z->msg : "no more input");
            stream->end_of_stream = 1;
            return;
        }
    }
}

int32_t file_gzip_read(Stream *stream, void *buffer, int32_t count)
{
    uint8_t *out = (uint8_t *)buffer;
    int32_t total = 0;
    for (;;) {
        int32_t ready = (int32_t)(stream->inflation.next_out - stream->window_read);
        int32_t take = ready < count - total ? ready : count - total;
        if (take > 0) {
            memcpy(out + total, stream->window_read, (size_t)take);
            stream->window_read += take;
            total += take;
        }
        if (total >= count || stream->end_of_stream || !stream->inflating)
            return total;
        if (stream->inflation.avail_out == 0) {
            stream->inflation.next_out = stream->window;
            stream->inflation.avail_out = STREAM_WINDOW_SIZE;
            stream->window_read = stream->window;
        }
        inflate_window(stream);
    }
}

int file_getc(Stream *stream)
{
    if (stream->pushed_back >= 0) {
        int c = stream->pushed_back;
        stream->pushed_back = -1;
        return c;
    }
    if (stream->gzip) {
        uint8_t byte;
        if (stream->consumed >= stream->length || file_gzip_read(stream, &byte, 1) != 1)
            return -1;
        stream->consumed++;
        return byte;
    }
    if (stream->consumed >= stream->length)
        return -1;
    int c = fgetc(stream->file);
    if (c == EOF)
        return -1;
    stream->consumed++;
    return c;
}

int file_peekc(Stream *stream)
{
    if (stream->pushed_back < 0)
        stream->pushed_back = file_getc(stream);
    return stream->pushed_back;
}

char *file_gets(Stream *stream, char *buffer, int size)
{
    if (size <= 0)
        return nullptr;
    int stored = 0;
    while (stored < size - 1) {
        int c = file_getc(stream);
        if (c < 0) {
            if (stored == 0)
                return nullptr;
            break;
        }
        buffer[stored++] = (char)c;
        if (c == '\n')
            break;
    }
    buffer[stored] = '\0';
    return buffer;
}

int32_t file_read(Stream *stream, void *buffer, int32_t count)
{
    uint8_t *out = (uint8_t *)buffer;
    int32_t stored = 0;
    if (count <= 0)
        return 0;
    if (stream->pushed_back >= 0) {
        out[stored++] = (uint8_t)stream->pushed_back;
        stream->pushed_back = -1;
    }
    int32_t rest = count - stored;
    int32_t left = stream->length - stream->consumed;
    if (rest > left)
        rest = left;
    if (rest <= 0)
        return stored;
    int32_t got = stream->gzip ? file_gzip_read(stream, out + stored, rest)
                               : (int32_t)fread(out + stored, 1, (size_t)rest, stream->file);
    stream->consumed += got;
    return stored + got;
}

int file_putc(Stream *stream, int byte)
{
    return fputc(byte, stream->file) != EOF ? 1 : 0;
}

int file_puts(Stream *stream, const char *text)
{
    return fputs(text, stream->file);
}

size_t file_write(Stream *stream, const void *data, size_t count)
{
    return fwrite(data, 1, count, stream->file);
}

int file_printf(Stream *stream, const char *format, ...)
{
    locale_t c = c_locale();
    locale_t previous = c ? uselocale(c) : (locale_t)0;
    va_list args;
    va_start(args, format);
    int rc = vfprintf(stream->file, format, args);
    va_end(args);
    if (c)
        uselocale(previous);
    return rc;
}

int file_seek(Stream *stream, int32_t offset)
{
    if (stream->gzip || offset < 0 || offset >= stream->length)
        return 0;
    if (fseek(stream->file, (long)stream->base_offset + offset, SEEK_SET) != 0)
        return 0;
    stream->pushed_back = -1;
    stream->consumed = offset;
    return 1;
}

void file_format_float(char out[FILE_FLOAT_TEXT_SIZE], float value)
{
    locale_t c = c_locale();
    locale_t previous = c ? uselocale(c) : (locale_t)0;
    for (int digits = 6; digits <= 9; digits++) {
        snprintf(out, FILE_FLOAT_TEXT_SIZE, "%.*g", digits, (double)value);
        if (strtof(out, nullptr) == value)
            break;
    }
    if (c)
        uselocale(previous);
}

int file_flush(Stream *stream)
{
    return fflush(stream->file);
}
