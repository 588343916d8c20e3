// Saving over an older file: the bytes go to a temporary beside it, renamed over it at the end.
#pragma once

struct Stream;

// Opens name + ".tmp" for writing (mode as for file_open, e.g. "wb"); the name itself is left
// alone until file_save_close. Null, with "Can't write" and the name logged, when the temporary
// cannot be opened.
Stream *file_save_open(const char *name, const char *mode);

// Ends a save from file_save_open; ok is the writer's own verdict. Only when ok, every byte
// reached the temporary and the rename worked does the file take the new contents: 1. Else
// "Error writing" and the name are logged, the temporary is removed and the old file (if any)
// stays whole: 0. A null stream gives 0 (its failure was logged at the open).
int file_save_close(Stream *stream, int ok);

