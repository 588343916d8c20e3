// Saving the edited track into its folder, and the POV-Ray scene export.
//
// A save runs every track writer in turn, also after one has failed, so that whatever can be
// written is; each writer posts its own reason, and the status line names the files that were
// not written, never "Saved!" after a failure.
//
// "track.pov" holds declarations only: one mesh per statue model, the union "statues", the
// union "billboards" (each billboard a call of a macro named after its texture, which the
// player's own scene provides with the camera and the lights) and the height field "ground".
// The height field reads "track_heights.png", written beside it by the same export with the
// very range the scene scales it by; the track's own "terrain.png" belongs to its "terrain.hf"
// and may be older than the ground in memory. Identifiers come from file names: a mesh whose
// identifier another mesh, a billboard macro or one of the three declarations already has takes
// a number after it, so two models "pine.km" in different folders stay two meshes.
#include "editor/editor_save.h"

#include "editor/editor.h"
#include "editor/editor_gradients.h"
#include "services/files/file_layer.h"
#include "services/files/file_save.h"
#include "services/gfx/model.h"
#include "services/gfx/texture.h"
#include "services/util/memory.h"
#include "services/util/message.h"
#include "world/billboards.h"
#include "world/statues.h"
#include "world/terrain.h"
#include "world/timing_gates.h"
#include "world/track_loader.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

const char EDITOR_POV_FILE[] = "track.pov";
const char EDITOR_POV_HEIGHTS[] = "track_heights.png";

enum { POV_ID_SIZE = 256 };

// "@" + the track's folder, as the terrain's writers take it; free() it.
static char *track_folder(void)
{
    size_t size = strlen(track_dir) + 2;
    char *folder = (char *)mem_alloc(size);
    snprintf(folder, size, "@%s", track_dir);
    return folder;
}

static int save_terrain(void)
{
    if (!editor_state.terrain)
        return 0;
    char *folder = track_folder();
    int ok = terrain_save(editor_state.terrain, folder);
    free(folder);
    return ok;
}

// The writers in the order they run, each named as the status line names it.
struct TrackWriter {
    const char *name;
    int (*write)(void);
};
static const TrackWriter s_writers[] = {
    {"billboards", billboard_save}, {"timing_gates", gates_save}, {"terrain", save_terrain},
    {"statues", statue_save},       {"edinfo", editor_write_edinfo},
};

// The status line and the message log both say what failed.
static void report_failure(const char *what, const char *names)
{
    EditorState *e = &editor_state;
    snprintf(e->status_text, sizeof e->status_text, "%.24s: %.80s", what, names);
    e->status = e->status_text;
    msg_printf("%s", e->status_text);
}

int editor_save_track(void)
{
    if (!track_dir) {
        report_failure("Not saved", "no track is loaded");
        return 0;
    }
    char failed[EDITOR_STATUS_TEXT_SIZE] = "";
    for (const TrackWriter &w : s_writers) {
        if (w.write() == 1)
            continue;
        size_t used = strlen(failed);
        snprintf(failed + used, sizeof failed - used, "%s%s", used ? ", " : "", w.name);
    }
    if (failed[0]) {
        report_failure("Not saved", failed);
        return 0;
    }
    editor_state.status = "Saved!";
    return 1;
}

// The identifier made from a file name (at most size - 1 characters).
static void pov_identifier(char *out, size_t size, const char *name)
{
    if (name[0] == '@')
        name++;
    const char *slash = strrchr(name, '/');
    if (slash)
        name = slash;
    const char *dot = strrchr(name, '.');
    size_t length = dot ? (size_t)(dot - name) : strlen(name);
    size_t n = 0;
    if (length > 0 && isdigit((unsigned char)name[0]) && n + 1 < size)
        out[n++] = '_';
    for (size_t i = 0; i < length && n + 1 < size; i++) {
        unsigned char c = (unsigned char)name[i];
        out[n++] = isalnum(c) ? (char)c : '_';
    }
    if (n == 0 && size > 1) // a name of an extension only would declare nothing
        out[n++] = '_';
    out[n] = 0;
}

int editor_pov_name(Stream *stream, const char *name)
{
    char id[POV_ID_SIZE];
    pov_identifier(id, sizeof id, name);
    return file_puts(stream, id) >= 0;
}

// Text inside a POV-Ray string: a quote or a backslash would end or bend it.
static int write_pov_string(Stream *out, const char *text)
{
    int ok = 1;
    for (const char *c = text; *c && ok; c++) {
        char escaped[3] = {'\\', *c, 0};
        ok = file_puts(out, (*c == '"' || *c == '\\') ? escaped : escaped + 1) >= 0;
    }
    return ok;
}

// One declared mesh: the model's name and the identifier it was given.
struct PovMesh {
    const Model *model;
    const char *name;
    char id[POV_ID_SIZE];
};

static const Statue *statue_at(int i)
{
    return &((const Statue *)statues.items)[i];
}

static const Billboard *billboard_at(int i)
{
    return &((const Billboard *)billboards.items)[i];
}

// The scene's own declarations, which a mesh must not take either.
static const char *const s_scene_names[] = {"statues", "billboards", "ground"};

static int id_taken(const char *id, const PovMesh *meshes, int count)
{
    for (const char *name : s_scene_names)
        if (strcmp(name, id) == 0)
            return 1;
    for (int m = 0; m < count; m++)
        if (strcmp(meshes[m].id, id) == 0)
            return 1;
    char other[POV_ID_SIZE];
    for (int i = 0; i < billboards.count; i++) {
        const char *name = tex_name(billboard_at(i)->texture);
        if (!name)
            continue;
        pov_identifier(other, sizeof other, name);
        if (strcmp(other, id) == 0)
            return 1;
    }
    return 0;
}

static const PovMesh *mesh_of(const char *name, const PovMesh *meshes, int count)
{
    for (int m = 0; m < count; m++)
        if (strcmp(meshes[m].name, name) == 0)
            return &meshes[m];
    return nullptr;
}

// The distinct models of the statues in index order, each with an identifier of its own;
// the count, the array to free() in *out.
static int name_meshes(PovMesh **out)
{
    PovMesh *meshes = (PovMesh *)mem_alloc((size_t)(statues.count > 0 ? statues.count : 1) *
                                           sizeof(PovMesh));
    int count = 0;
    for (int i = 0; i < statues.count; i++) {
        const Model *model = statue_at(i)->model;
        const char *name = model ? model_name(model) : nullptr;
        if (!name || mesh_of(name, meshes, count))
            continue;
        PovMesh *m = &meshes[count];
        m->model = model;
        m->name = name;
        char base[POV_ID_SIZE - 16];
        pov_identifier(base, sizeof base, name);
        snprintf(m->id, sizeof m->id, "%s", base);
        for (int n = 2; id_taken(m->id, meshes, count); n++)
            snprintf(m->id, sizeof m->id, "%s_%d", base, n);
        count++;
    }
    *out = meshes;
    return count;
}

static int write_statue(Stream *out, const Statue *s, const PovMesh *mesh)
{
    int ok = file_printf(out, "\tobject {\n\t\t%s\n", mesh->id) > 0;
    const char *texture = tex_name(s->texture);
    if (texture && ok) {
        if (texture[0] == '@')
            texture++;
        size_t length = strlen(texture);
        const char *type = length >= 5 && strcmp(texture + length - 4, ".ppm") == 0 ? "ppm" : "png";
        ok = file_printf(out, "\t\ttexture { uv_mapping pigment { image_map { %s \"", type) > 0 &&
             write_pov_string(out, texture) &&
             file_puts(out, "\"} } scale <1,-1,1> }\n") >= 0;
    }
    // The rotation is stored row by row; POV-Ray takes its matrix column by column.
    const float *m = s->rotation;
    return ok &&
           file_printf(out, "\t\tmatrix <%f,%f,%f,%f,%f,%f,%f,%f,%f,0,0,0>\n", (double)m[0],
                       (double)m[3], (double)m[6], (double)m[1], (double)m[4], (double)m[7],
                       (double)m[2], (double)m[5], (double)m[8]) > 0 &&
           file_printf(out, "\t\ttranslate <%f,%f,%f>\n", (double)s->x, (double)s->y,
                       (double)s->z) > 0 &&
           file_puts(out, "\t}\n") >= 0;
}

static int write_statues(Stream *out)
{
    if (statues.count <= 0)
        return 1;
    PovMesh *meshes;
    int count = name_meshes(&meshes);
    int ok = 1;
    for (int m = 0; m < count && ok; m++) {
        ok = file_printf(out, "#declare %s = ", meshes[m].id) > 0;
        model_write_pov_mesh(meshes[m].model, out);
    }
    ok = ok && file_puts(out, "#declare statues = union {\n") >= 0;
    for (int i = 0; i < statues.count && ok; i++) {
        const Statue *s = statue_at(i);
        const PovMesh *mesh = s->model && model_name(s->model)
                                  ? mesh_of(model_name(s->model), meshes, count)
                                  : nullptr;
        if (mesh)
            ok = write_statue(out, s, mesh);
    }
    free(meshes);
    return ok && file_puts(out, "}\n") >= 0;
}

static int write_billboards(Stream *out)
{
    int ok = file_puts(out, "#declare billboards = union {\n") >= 0;
    for (int i = 0; i < billboards.count && ok; i++) {
        const Billboard *b = billboard_at(i);
        const char *name = tex_name(b->texture);
        if (!name)
            continue;
        ok = file_puts(out, "object {\n\t") >= 0 && editor_pov_name(out, name) &&
             file_printf(out, "()\n\ttranslate <%f,%f,%f>\n}\n", (double)b->x, (double)b->y,
                         (double)b->z) > 0;
    }
    return ok && file_puts(out, "}\n") >= 0;
}

static int write_ground(Stream *out, float lo, float hi)
{
    float extent = editor_state.terrain->extent;
    return file_printf(out, "#declare ground = height_field {\n\tpng \"%s\"\n", EDITOR_POV_HEIGHTS) >
               0 &&
           file_puts(out, "\tscale <1, 1, -1>\n\ttranslate <0, 0, 1>\n") >= 0 &&
           file_printf(out, "\tscale <%f,%f,%f>\n", (double)extent, (double)(hi - lo),
                       (double)extent) > 0 &&
           file_printf(out, "\ttranslate <0,%f,0>\n}\n", (double)lo) > 0;
}

// "Can't open" for a file that could not be made, as the track's writers say it.
static void cannot_open(const char *name)
{
    msg_printf("Can't open '%s'", name);
}

int editor_export_pov(void)
{
    const Terrain *t = editor_state.terrain;
    if (!track_dir || !t || !t->heights) {
        report_failure("No POV-Ray export", "no track is loaded");
        return 0;
    }
    // The field's own range, so that every sample lies inside the scaled height field.
    float lo, hi;
    terrain_height_range(t, &lo, &hi);
    char *heights = track_path(EDITOR_POV_HEIGHTS);
    int heights_ok = terrain_write_height_image(t, heights, lo, hi);
    free(heights);
    if (!heights_ok)
        cannot_open(EDITOR_POV_HEIGHTS);

    char *path = track_path(EDITOR_POV_FILE);
    Stream *out = file_save_open(path, "wb");
    int ok = 0;
    if (out) {
        ok = write_statues(out) && write_billboards(out) && write_ground(out, lo, hi);
        ok = file_save_close(out, ok);
    }
    free(path);
    if (!ok)
        cannot_open(EDITOR_POV_FILE);

    if (!ok || !heights_ok) {
        char failed[EDITOR_STATUS_TEXT_SIZE];
        snprintf(failed, sizeof failed, "%s%s%s", ok ? "" : EDITOR_POV_FILE,
                 !ok && !heights_ok ? ", " : "", heights_ok ? "" : EDITOR_POV_HEIGHTS);
        report_failure("No POV-Ray export", failed);
        return 0;
    }
    editor_state.status = "Pov!";
    return 1;
}
