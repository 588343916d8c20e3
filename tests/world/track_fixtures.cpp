// Game folders for the track tests.
#include "tests/world/track_fixtures.h"

#include "services/files/file_test.h"
#include "world/lighting.h"
#include "world/track_loader.h"

#include <filesystem>
#include <stdlib.h>

// Sets up what track tests need around them: environment variables that lead the file layer to
// scratch folders, and empty object arrays freed afterwards.
const char startgate_shape_text[] = "2\n-1 0.35 0 0.2 0.5 25000 2500\n1 0.35 0 0.2 0.5 25000 2500\n";

GameFolders::GameFolders()
{
    home = dir.file("xdg/Ruttmark");
    data = dir.file("data");
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(data);
    write_text_file(data + "/startgate.shp", startgate_shape_text);
    setenv("XDG_DATA_HOME", dir.file("xdg").c_str(), 1);
    setenv("RK_HOME", data.c_str(), 1);
    // Both variables must be set before this, so that folders looked up after the reset are these.
    file_layer_reset();
}

TrackArrays::TrackArrays()
{
    track_arrays_create();
    first_track_statue = first_track_billboard = 0;
}

TrackArrays::~TrackArrays()
{
    track_arrays_free();
    free(lens_flares.items);
    // Clears the freed pointer for the next user.
    lens_flares = GrowArray{};
}
