// Seams for the file tests only; the game never includes this.
#pragma once

// Forgets the search folders and the file index, as at process start, so the next use reads the
// environment and the folders again.
void file_layer_reset(void);
