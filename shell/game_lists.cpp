// The track and demo lists. A track is a folder holding "terrain.hf" (or its gzip copy); its
// display name is the first line of its "desc" file. The tracks are sorted by that name ignoring
// case with the simple exchange sort the menus have always shown, so tracks with equal names
// keep the order that sort gives them.
#include "shell/game_lists.h"

#include "platform/kova.h"
#include "services/files/file_layer.h"
#include "services/util/memory.h"
#include "services/util/message.h"
#include "shell/menu.h"
#include "shell/settings.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>


const char **demo_paths;
const char **demo_names;
int demo_count;

static const char default_track[] = "rabbithill";
// The lists' arrays as this module made them last, freed when a list is made again.
static const char **s_track_lists[2], **s_demo_lists[2];

static int ends_with(const char *text, const char *tail)
{
    size_t lt = strlen(text), ln = strlen(tail);
    return lt >= ln && strcmp(text + lt - ln, tail) == 0;
}

static int list_length(const char *const *list)
{
    int n = 0;
    while (list[n])
        n++;
    return n;
}

// Two arrays with room for every name of the file list and the null after them; the two that
// made[] holds from the last time, this module's own, are freed.
static int lists_for_files(const char *const *files, const char ***a, const char ***b,
                           const char **made[2])
{
    free(made[0]);
    free(made[1]);
    int most = list_length(files);
    *a = made[0] = (const char **)mem_alloc(((size_t)most + 1) * sizeof(char *));
    *b = made[1] = (const char **)mem_alloc(((size_t)most + 1) * sizeof(char *));
    return most;
}

// A copy of the first len bytes of text, pooled.
static const char *pooled_part(const char *text, size_t len)
{
    char *copy = (char *)mem_alloc(len + 1);
    memcpy(copy, text, len);
    copy[len] = '\0';
    const char *pooled = mem_intern_string(copy);
    free(copy);
    return pooled;
}

// The first line of the folder's "desc", or the folder name when it cannot be opened; pooled.
static const char *track_display_name(const char *folder)
{
    char *name = file_join_path("@", folder);
    char *desc = name ? file_join_path(name, "/desc") : nullptr;
    free(name);
    if (!desc)
        mem_stop();
    Stream *in = file_open(desc, "rb");
    free(desc);
    if (!in)
        return mem_intern_string(folder);

    size_t size = 64, len = 0;
    char *line = (char *)mem_alloc(size);
    int c;
    while ((c = file_getc(in)) >= 0 && c != '\r' && c != '\n' && c != '\0') {
        if (len + 1 == size) {
            char *grown = (char *)realloc(line, size * 2);
            if (!grown)
                mem_stop();
            line = grown;
            size *= 2;
        }
        line[len++] = (char)c;
    }
    file_close(in);
    const char *pooled = pooled_part(line, len);
    free(line);
    return pooled;
}

// Compares character by character after turning both to lower case.
static int track_name_compare(const char *a, const char *b)
{
    for (;; a++, b++) {
        int ca = tolower((unsigned char)*a), cb = tolower((unsigned char)*b);
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

void track_list_sort(const char **names, const char **ids, int count)
{
    for (int i = 0; i < count; i++)
        for (int j = i + 1; j < count; j++)
            if (track_name_compare(names[j], names[i]) < 0) {
                const char *name = names[i], *id = ids[i];
                names[i] = names[j];
                ids[i] = ids[j];
                names[j] = name;
                ids[j] = id;
            }
}

int track_list_build(void)
{
    const char *const *files = file_list();
    int most = lists_for_files(files, &track_ids, &track_names, s_track_lists);
    track_count = 0;
    for (int i = 0; i < most; i++) {
        const char *file = files[i];
        if (!ends_with(file, "/terrain.hf") && !ends_with(file, "/terrain.hf.gz"))
            continue;
        const char *folder = pooled_part(file, (size_t)(strrchr(file, '/') - file));
        // A folder with both the plain and the gzip height field is still one track.
        int seen = 0;
        for (int k = 0; k < track_count && !seen; k++)
            seen = strcmp(track_ids[k], folder) == 0;
        if (!seen)
            track_ids[track_count++] = folder;
    }
    if (track_count == 0)
        return 0;
    for (int i = 0; i < track_count; i++)
        track_names[i] = track_display_name(track_ids[i]);
    track_list_sort(track_names, track_ids, track_count);
    track_ids[track_count] = track_names[track_count] = nullptr;
    track_choice.choices = track_names;
    track_choice.count = track_count;
    track_choice.index = 0;
    if (debug_level > 0)
        for (int i = 0; i < track_count; i++)
            kova_log("%s -> %s\n", track_ids[i], track_names[i]);
    return 1;
}

int track_choose_default(const char *wanted)
{
    if (!wanted)
        wanted = default_track;
    for (int i = 0; i < track_count; i++)
        if (strcmp(track_ids[i], wanted) == 0) {
            widget_choice_set_by_name(&track_choice, track_names[i]);
            return 1;
        }
    return 0;
}

const char *demo_display_name(const char *path)
{
    const char *slash = strrchr(path, '/');
    const char *base = slash ? slash + 1 : path;
    const char *dot = strrchr(base, '.');
    return pooled_part(base, dot ? (size_t)(dot - base) : strlen(base));
}

void demo_list_build(void)
{
    const char *const *files = file_list();
    int most = lists_for_files(files, &demo_paths, &demo_names, s_demo_lists);
    demo_count = 0;
    for (int i = 0; i < most; i++)
        if (strncmp(files[i], "demos/", 6) == 0 && ends_with(files[i], ".rkdemo")) {
            demo_paths[demo_count] = files[i];
            demo_names[demo_count] = demo_display_name(files[i]);
            if (debug_level > 0)
                kova_log("%s -> %s\n", demo_paths[demo_count], demo_names[demo_count]);
            demo_count++;
        }
    demo_paths[demo_count] = demo_names[demo_count] = nullptr;
    demo_page = 0;
    for (int k = 0; k < MENU_LIST_ENTRIES; k++)
        demo_entries[k].label = k < demo_count ? demo_names[k] : nullptr;
}
