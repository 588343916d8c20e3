// The track loader and unloader, and the track digest.
//
// A track is a folder of files, each opened as "@" + track_dir + "/" + name, so the file layer
// finds it in the home folder, the data folder or an archive, plain or gzip-compressed. Only the
// terrain is required; every other file is optional and a line that does not scan ends its list.
//
// The digest covers the files that decide how the track rides: "terrain.hf", "terrain.png",
// "texturelist", "tilemap", "tileinfo", "timing_gates" and "statues" in this order, then every
// distinct statue shape file in the order of first use. Each adds its whole content as the file
// layer delivers it (a ".gz" file decompressed); an absent file adds nothing. The network client
// refuses a race whose digest differs from the server's, so a failed load must not leave the
// previous track's digest behind: it is zeroed at the start of every load.
//
// The order of the load matters beyond the digest: the starting gate statues come first in
// statues, the roost particles' billboards first in billboards, and the savers of the "statues"
// and "billboards" files start where those files' entries began.
#include "world/track_loader.h"

#include "services/files/file_layer.h"
#include "services/util/memory.h"
#include "services/util/message.h"
#include "services/util/ripemd160.h"
#include "world/ground_textures.h"
#include "world/lighting.h"
#include "world/roost.h"
#include "world/shape.h"
#include "world/terrain.h"
#include "world/timing_gates.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

void (*loading_screen_hook)(const char *text);
void (*editor_load_track_hook)(PlatformWindow *window, Terrain *terrain);
void (*editor_free_track_hook)(void);

const char **track_ids;
const char **track_names;
int track_count;

const char *track_dir;
const char *track_long_name;
uint8_t track_digest[TRACK_DIGEST_SIZE];

// Made by track_load, freed by track_unload.
GrowArray billboard_sort_list;
GrowArray billboards;
GrowArray statues;
GrowArray section_flaggers;
GrowArray statue_grid[STATUE_GRID_SIDE * STATUE_GRID_SIDE];
int first_track_statue;
int first_track_billboard;

// Files digested before the terrain loads, in digest order.
static const char *const terrain_digest_files[] = {
    "terrain.hf", "terrain.png", "texturelist", "tilemap", "tileinfo",
};

// "@" + track_dir + tail + name.
static char *track_name(const char *tail, const char *name)
{
    const char *dir = track_dir ? track_dir : "";
    size_t size = 1 + strlen(dir) + strlen(tail) + strlen(name) + 1;
    char *text = (char *)mem_alloc(size);
    snprintf(text, size, "@%s%s%s", dir, tail, name);
    return text;
}

char *track_path(const char *name)
{
    return track_name("/", name);
}

// The track list's name for the folder, else the folder itself.
static const char *long_name_of(const char *folder)
{
    for (int i = 0; i < track_count; i++)
        if (track_ids[i] && strcmp(track_ids[i], folder) == 0 && track_names[i])
            return track_names[i];
    return folder;
}

// Adds the whole content of the file; 0 when it cannot be opened.
static int digest_file(Ripemd160Context *digest, const char *path)
{
    Stream *in = file_open(path, "rb");
    if (!in)
        return 0;
    uint8_t chunk[8192];
    int32_t got;
    while ((got = file_read(in, chunk, (int32_t)sizeof chunk)) > 0)
        ripemd160_update(digest, chunk, (size_t)got);
    file_close(in);
    return 1;
}

static void digest_track_file(Ripemd160Context *digest, const char *name)
{
    char *path = track_path(name);
    digest_file(digest, path);
    free(path);
}

void track_arrays_create(void)
{
    mem_grow_array_create(&billboard_sort_list, (int32_t)sizeof(int32_t));
    mem_grow_array_create(&billboards, (int32_t)sizeof(Billboard));
    mem_grow_array_create(&statues, (int32_t)sizeof(Statue));
    mem_grow_array_create(&section_flaggers, (int32_t)sizeof(SectionFlagger));
    for (GrowArray &cell : statue_grid)
        mem_grow_array_create(&cell, (int32_t)sizeof(int32_t));
}

static void free_array(GrowArray *array)
{
    free(array->items);
    array->items = nullptr;
    array->capacity = array->count = 0;
}

void track_arrays_free(void)
{
    for (GrowArray &cell : statue_grid)
        free_array(&cell);
    if (statues.items)
        for (int i = 0; i < statues.count; i++)
            free(((Statue *)statues.items)[i].shape);
    free_array(&statues);
    free_array(&billboards);
    free_array(&billboard_sort_list);
    free_array(&section_flaggers);
}

static void log_texture_memory(const char *after)
{
    if (debug_level >= 1)
        kova_log("%lu bytes texture memory used after %s creation\n", (unsigned long)texture_memory_used,
                 after);
}

static void read_billboards(void)
{
    char *path = track_path("billboards");
    Stream *in = file_open(path, "r");
    free(path);
    if (!in)
        return;
    billboards_read(in);
    file_close(in);
}

static void read_statues(Ripemd160Context *digest)
{
    char *path = track_path("statues");
    Stream *in = digest_file(digest, path) ? file_open(path, "r") : nullptr;
    free(path);
    if (!in)
        return;
    statues_read(in);
    file_close(in);
}

// Each distinct shape file once, in the order the statues first use it.
static void digest_statue_shapes(Ripemd160Context *digest)
{
    const Statue *all = (const Statue *)statues.items;
    for (int i = 0; i < statues.count; i++) {
        const char *name = all[i].shape ? shape_name(all[i].shape) : nullptr;
        if (!name)
            continue;
        int met = 0;
        for (int j = 0; j < i && !met; j++)
            met = all[j].shape && shape_name(all[j].shape) &&
                  strcmp(shape_name(all[j].shape), name) == 0;
        if (!met)
            digest_file(digest, name);
    }
}

int track_load(void)
{
    memset(track_digest, 0, sizeof track_digest);
    if (!track_dir) {
        track_long_name = nullptr;
        return 0;
    }
    track_long_name = long_name_of(track_dir);
    Ripemd160Context digest;
    ripemd160_init(&digest);
    track_arrays_create();
    if (loading_screen_hook)
        loading_screen_hook("Loading track...");

    for (const char *name : terrain_digest_files)
        digest_track_file(&digest, name);
    char *folder = track_name("", "");
    if (debug_level >= 1)
        kova_log("Loading '%s'\n", folder);
    int loaded = terrain && terrain_load(terrain, folder);
    free(folder);
    if (!loaded) {
        track_arrays_free();
        track_dir = track_long_name = nullptr;
        return 0;
    }
    log_texture_memory("hf");

    char *path = track_path("timing_gates");
    digest_file(&digest, path);
    gates_load(path);
    free(path);

    for (RoostParticle &particle : roost_pool)
        particle.billboard = billboard_add(0, 0, 0, 1, 1, nullptr);
    roost_reset();

    path = track_path("flaggers");
    flaggers_load(path);
    free(path);
    log_texture_memory("flagger");

    first_track_statue = statues.count;
    first_track_billboard = billboards.count;
    read_billboards();
    log_texture_memory("billboard");
    read_statues(&digest);
    log_texture_memory("statue");

    path = track_path("lighting");
    lighting_load(path);
    free(path);
    path = track_path("map.png");
    track_map_texture = tex_load(path);
    free(path);

    statue_grid_rebuild();
    if (editor_load_track_hook)
        editor_load_track_hook(main_window, terrain);

    digest_statue_shapes(&digest);
    ripemd160_final(&digest);
    memcpy(track_digest, digest.digest, sizeof track_digest);
    return 1;
}

void track_unload(void)
{
    kova_log("Deallocating track\n");
    if (editor_free_track_hook)
        editor_free_track_hook();
    gates_free();
    track_arrays_free();
    free_array(&lens_flares);
    if (terrain)
        terrain_free(terrain);
    kova_log("Finished deallocating track\n");
}
