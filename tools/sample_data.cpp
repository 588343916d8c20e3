// The sample game data: the check archive and the default track, the same bytes on every run.
//
// The check archive's bytes are fixed text, never compressed or dated, so its digest is the same
// on every machine and the constant in the file layer stays valid; a test ties the two together.
// Changing the readme changes the digest.
#include "tools/sample_data.h"

#include "platform/kova.h"
#include "services/files/file_layer.h"
#include "tools/data_archive.h"
#include "tools/sample_bikes.h"
#include "tools/sample_fonts.h"
#include "tools/sample_gates.h"
#include "tools/sample_hud.h"
#include "tools/sample_lines.h"
#include "tools/sample_models.h"
#include "tools/sample_pipes.h"
#include "tools/sample_scenery.h"
#include "tools/sample_series.h"
#include "tools/sample_shapes.h"
#include "tools/sample_track.h"

#include <stdlib.h>
#include <string.h>

static const char check_readme[] =
    "Ruttmark sample data\n"
    "\n"
    "This folder was written by the rk_data tool from the game's own sources.\n"
    "The archive zzzz.nrx marks it as a game data folder: the game compares the\n"
    "digest of this archive with the one it was built with, so keep it unchanged.\n"
    "\n"
    "Each track has a folder of its own; the first line of its desc file is the\n"
    "track's name in the menus.\n";

static char *folder_path(const char *folder, const char *name)
{
    char *path = file_join_path(folder, "/");
    char *joined = file_join_path(path, name);
    free(path);
    return joined;
}

int sample_write_check_archive(const char *folder)
{
    DataMember readme = {"readme.txt", check_readme, strlen(check_readme)};
    char *path = folder_path(folder, FILE_CHECK_ARCHIVE);
    int ok = path && data_archive_write(path, &readme, 1);
    free(path);
    return ok;
}

int sample_write_all(const char *folder)
{
    return sample_write_check_archive(folder) && sample_write_track(folder) &&
           sample_write_gates(folder) && sample_write_lines(folder) &&
           sample_write_scenery(folder) &&
           sample_write_shapes(folder) && sample_write_fonts(folder) &&
           sample_write_hud(folder) && sample_write_models(folder) && sample_write_bikes(folder) &&
           sample_write_pipes(folder) && sample_write_series(folder);
}
