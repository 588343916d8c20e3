// Any bytes as a whole track folder: the track list names it from its "desc", and the load of
// its terrain (heights, shading, tiles, tile map, shadows, decals) and objects either fails and
// leaves no track, or gives a terrain whose tile map stays within its tiles; the unload frees
// it all. The input is pieces "@@FILE@@ name\n" + bytes, name from the folder's files (gzip
// copies too); other names are skipped, so every written file stays inside the folder.
#include "fuzz/fuzz_world.h"
#include "services/files/file_test.h"
#include "shell/game_lists.h"
#include "world/statues.h"
#include "world/terrain.h"
#include "world/track_loader.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>

static const char MARK[] = "@@FILE@@ ";
static const char *const NAMES[] = {
    "desc",        "terrain.hf",     "terrain.hf.gz", "terrain.png",   "terrain.png.gz",
    "shading.ppm", "shading.ppm.gz", "shadingx2.ppm", "tileinfo",      "texturelist",
    "tilemap",     "tilemap.gz",     "shadows.pgm",   "shadows.pgm.gz", "decals",
    "timing_gates", "statues",       "billboards",    "flaggers",      "lighting",
};

static std::string s_home;   // made at the first run, removed at exit
static std::string s_folder; // the track's folder inside it

static void clear_folder(void)
{
    for (const char *name : NAMES)
        remove((s_folder + "/" + name).c_str());
}

static void remove_folders(void)
{
    clear_folder();
    rmdir(s_folder.c_str());
    rmdir(s_home.c_str());
}

static bool known_name(const std::string &name)
{
    for (const char *known : NAMES)
        if (name == known)
            return true;
    return false;
}

static void write_pieces(const std::string &input)
{
    size_t at = input.find(MARK);
    while (at != std::string::npos) {
        size_t start = at + sizeof MARK - 1;
        size_t line = input.find('\n', start);
        if (line == std::string::npos)
            return;
        size_t next = input.find(MARK, line + 1);
        std::string name = input.substr(start, line - start);
        if (known_name(name)) {
            size_t end = next == std::string::npos ? input.size() : next;
            FILE *out = fopen((s_folder + "/" + name).c_str(), "wb");
            if (!out)
                abort();
            fwrite(input.data() + line + 1, 1, end - line - 1, out);
            fclose(out);
        }
        at = next;
    }
}

static void check_loaded(const Terrain *t)
{
    if (!t->heights || !t->tile_map || !t->shading || !t->shadows || t->samples < 3)
        abort();
    int32_t side = 1 << t->levels, last = t->tile_count - 1;
    for (int32_t k = 0; k < side * side && last >= 0; k++)
        if (t->tile_map[k] > last)
            abort();
    for (int32_t k = 0; k < t->samples * t->samples; k++)
        if (!isfinite(t->heights[k]))
            abort();
    const Statue *all = (const Statue *)statues.items;
    for (int i = 0; i < statues.count; i++)
        if (!isfinite(all[i].x) || !isfinite(all[i].z))
            abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 262144)
        return 0;
    if (s_home.empty()) {
        s_home = fuzz_world_set_up("fuzz-track-folder");
        s_folder = s_home + "/fuzzed";
        if (mkdir(s_folder.c_str(), 0700) != 0)
            abort();
        atexit(remove_folders);
    }
    clear_folder();
    write_pieces(std::string((const char *)data, size));
    file_layer_reset(); // the file list is taken afresh, with this run's files

    // The list module frees the arrays it made for the previous run.
    if (track_list_build()) {
        if (track_count != 1 || strcmp(track_ids[0], "fuzzed") != 0 || !track_names[0])
            abort();
    }

    track_dir = "fuzzed";
    if (track_load()) {
        check_loaded(terrain);
        track_unload();
    } else if (track_dir || terrain->heights) {
        abort();
    }
    track_dir = nullptr;
    return 0;
}
