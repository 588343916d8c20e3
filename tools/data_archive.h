// Writing ".nrx" archives and plain text files for the sample data.
#pragma once

#include <stddef.h>

struct DataMember {
    const char *name; // path inside the archive
    const void *bytes;
    size_t size;
};

// Writes the header lines, the end line and the members' bytes; 1 / 0 (logged).
int data_archive_write(const char *path, const DataMember *members, int count);

// Writes text as the whole file; 1 / 0 (logged).
int data_write_text(const char *path, const char *text);
