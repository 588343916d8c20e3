// Saves that replace a file only once the new one is whole.
//
// The writer fills name + ".tmp" in the same folder, so the rename stays inside one file system
// and is atomic: a reader, a crash or a kill at any moment finds either the old file or the new
// one, never a truncated mix. A full disk, a file-size limit or an unwritable folder fails
// before the rename, and the old file is left exactly as it was.
#include "services/files/file_save.h"

#include "platform/kova.h"
#include "services/files/file_layer.h"
#include "services/util/memory.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

Stream *file_save_open(const char *name, const char *mode)
{
    size_t length = strlen(name);
    char *names = (char *)mem_alloc(2 * length + sizeof ".tmp" + 1);
    memcpy(names, name, length + 1);
    char *temp = names + length + 1;
    snprintf(temp, length + sizeof ".tmp", "%s.tmp", name);
    Stream *out = file_open(temp, mode);
    if (!out) {
        kova_log("Can't write '%.900s'\n", name);
        free(names);
        return nullptr;
    }
    out->save_name = names;
    return out;
}

int file_save_close(Stream *stream, int ok)
{
    if (!stream)
        return 0;
    char *names = stream->save_name;
    stream->save_name = nullptr;
    const char *temp = names + strlen(names) + 1;
    // Logged under the name the player knows, not the temporary's.
    if (!file_close_written(stream, ok, names)) {
        ok = 0;
    } else if (!file_rename(temp, names)) {
        kova_log("Error writing '%.900s'\n", names);
        ok = 0;
    }
    if (!ok)
        file_remove(temp);
    free(names);
    return ok ? 1 : 0;
}
