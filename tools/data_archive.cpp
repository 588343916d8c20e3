// Writes plain text files and ".nrx" archives: one "<size> <path>" line per member, the end line "-", then the bytes.
#include "tools/data_archive.h"

#include "platform/kova.h"
#include "services/files/file_layer.h"

#include <string.h>

// Writes a file in one pass and reports success as 1 or 0. An archive's header lines carry sizes
// but no offsets, so the bytes must follow in the same member order, and the first failed write
// skips the rest.
static Stream *open_for_writing(const char *path)
{
    Stream *out = file_open(path, "wb");
    if (!out)
        kova_log("Can't write '%.900s'\n", path);
    return out;
}

int data_archive_write(const char *path, const DataMember *members, int count)
{
    // Checked before the file is opened, so a refused member leaves an existing file untouched; a
    // newline in a name would split its header line.
    for (int i = 0; i < count; i++)
        if (members[i].size > INT32_MAX || !members[i].name[0] || strchr(members[i].name, '\n')) {
            kova_log("Can't put member '%.200s' into an archive\n", members[i].name);
            return 0;
        }
    Stream *out = open_for_writing(path);
    if (!out)
        return 0;
    int ok = 1;
    for (int i = 0; i < count && ok; i++)
        ok = file_printf(out, "%zu %s\n", members[i].size, members[i].name) > 0;
    ok = ok && file_puts(out, "-\n") >= 0;
    for (int i = 0; i < count && ok; i++)
        ok = file_write(out, members[i].bytes, members[i].size) == members[i].size;
    return file_close_written(out, ok, path);
}

int data_write_text(const char *path, const char *text)
{
    Stream *out = open_for_writing(path);
    return out && file_close_written(out, file_puts(out, text) >= 0, path);
}
