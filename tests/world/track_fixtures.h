// Game folders for the track tests: a home folder and a data folder in a scratch folder, found
// by the file layer as the game finds its own.
#pragma once

#include "tests/support/test_files.h"

#include <string>

// The starting gate's shape as the data folder holds it.
extern const char startgate_shape_text[];

struct GameFolders {
    ScratchDir dir;
    std::string home; // the home folder itself ("Ruttmark" inside XDG_DATA_HOME)
    std::string data;
    // Points the file layer at both folders and writes "startgate.shp" into the data folder.
    GameFolders();
};

// The loaded track's object arrays made empty, as a track load makes them, for tests of the
// statue, billboard and flagger modules on their own; freed (with the statues' shapes) after.
struct TrackArrays {
    TrackArrays();
    ~TrackArrays();
};
