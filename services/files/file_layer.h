// The file layer: search folders, "@" game-file names, ".nrx" archives, gzip files, numbered
// backups, the list of game files and the game-data check. Every file of the game opens here.
#pragma once

#include "services/files/file_scan.h"
#include "services/files/file_stream.h"

#include <stdint.h>
#include <stdio.h>

struct GrowArray;

// The archive in the data folder whose digest says the folder holds the game's data.
inline constexpr char FILE_CHECK_ARCHIVE[] = "zzzz.nrx";
enum { FILE_CHECK_BYTES = 1048576 }; // the check digests at most this much of it

// One game file: a file below a search folder, or a member of an archive.
struct FileIndexEntry {
    char *container; // full path of the file holding the bytes; owns the entry's text block
    char *name;      // game-file name relative to its search folder or archive
    int32_t offset;  // of the first byte inside the container
    int32_t size;
    int32_t rank; // search folder index, or folder count + archive number
};

// name is a plain path or "@" + a game-file name; mode is an fopen mode, optionally after "~"
// for a numbered backup ("f.~1~", "f.~2~", ...) of an existing file. Read-only opens also try
// the name with ".gz". Null on failure; nothing is reported.
Stream *file_open(const char *name, const char *mode);

int file_rename(const char *old_name, const char *new_name); // 1 / 0
// The same, but 0 when new_name exists already, which is then left as it was.
int file_rename_no_replace(const char *old_name, const char *new_name);
int file_remove(const char *name); // a file, never a folder; names as for file_rename; 1 / 0

// Every game-file name in byte order without repeats, ended by null; owned here, kept for the run.
const char *const *file_list(void);

const char *file_search_folder(int i); // ends in "/"; null past the end
void file_open_home_folder(void);      // "--open-home": creates it and shows it on the desktop
// The file list follows a game file ("@" name) of the home folder just written, renamed or
// removed: its entry is added, sized or dropped. 0 for a name that is not a game file's.
// Pointers from earlier file_list calls lose their meaning.
int file_index_update(const char *name);
int file_check_data_folder(void);      // 1 when a search folder holds the check archive

// a + b with "\\" turned into "/" and runs of "/" collapsed; free() it. Null when either is
// null or memory runs out.
char *file_join_path(const char *a, const char *b);

// Reads the header of the archive `container` (open as file, archive_length bytes long) and
// appends an entry per member to index. A malformed header, or a member that would lie outside
// the archive, drops every entry of it: 0.
int file_archive_parse(FILE *file, int64_t archive_length, const char *container, int32_t rank,
                       GrowArray *index);
