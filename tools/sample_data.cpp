// The sample game data: the check archive and the default track, the same bytes on every run.
//
// The check archive's bytes are fixed text, never compressed or dated, so its digest is the same
// on every machine and the constant in the file layer stays valid; a test ties the two together.
// Changing the readme changes the digest.
#include "tools/sample_data.h"

#include "platform/kova.h"
#include "services/files/file_layer.h"
#include "tools/data_archive.h"
#include "tools/sample_fonts.h"
#include "tools/sample_hud.h"
#include "tools/sample_models.h"
#include "tools/sample_shapes.h"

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

static const char placeholder_track[] = "rabbithill";
static const char placeholder_name[] = "Rabbit Hill\n";

// A height field of 2^6 tiles a side with samples 4 ft apart, with its samples in "terrain.png": that image
// does not exist yet, so the ground is flat at the minimum height.
static const int placeholder_levels = 6;
static const float placeholder_spacing = 4.0f;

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

static Stream *open_output(const char *folder, const char *name)
{
    char *path = folder_path(folder, name);
    Stream *out = path ? file_open(path, "w") : nullptr;
    if (!out)
        kova_log("Can't write '%.900s/%.100s'\n", folder, name);
    free(path);
    return out;
}

int sample_write_placeholder_track(const char *folder)
{
    char *track = folder_path(folder, placeholder_track);
    if (!track)
        return 0;
    Stream *desc = open_output(track, "desc");
    int ok = desc && file_close_written(desc, file_puts(desc, placeholder_name) >= 0, "desc");
    Stream *terrain = ok ? open_output(track, "terrain.hf") : nullptr;
    ok = terrain && file_close_written(terrain,
                                 file_printf(terrain, "%d %f %f %f\n", placeholder_levels,
                                             (double)placeholder_spacing, 0.0, 0.0) > 0,
                                 "terrain.hf");
    free(track);
    return ok;
}

int sample_write_all(const char *folder)
{
    return sample_write_check_archive(folder) && sample_write_placeholder_track(folder) &&
           sample_write_shapes(folder) && sample_write_fonts(folder) && sample_write_hud(folder) &&
           sample_write_models(folder);
}
