// The sample game data set: everything the game reads, written through the game's own writers.
#pragma once

// Each writes below folder (made as needed); 1 / 0, the reason logged.
int sample_write_check_archive(const char *folder);
int sample_write_all(const char *folder);
