// Models: reading ".km" text into parts, tangents, the cache with generations and detail levels,
// purging, and writing ".km" files and POV-Ray meshes.
//
// A ".km" file is text. "KM1", or "KM2" followed by the weights per vertex and one unused word,
// then parts until a part header no longer scans. A part header is the shininess, the fourth
// colour value, r, g, b, the vertex count and the triangle count; then per vertex its position,
// normal, texture coordinates and (KM2) its weights; then three vertex indexes per triangle. A
// file that does not start with "KM" and a number is the older form: the two counts, then one
// part's vertices and triangles, lit with shininess 32 and white.
//
// The counts and indexes come from outside, so none of them is trusted: values are gathered as
// they are actually read, and the part's block is sized only once they are all there. A value
// that cannot be read drops its part and ends the model, keeping the parts before it; a file
// cut short inside a part says so in the log. A part whose counts are negative or absurd, or
// whose triangles name a vertex it does not have, refuses the whole model: its file is damaged.
//
// Each part is one block (record, positions, normals, tangents, texture coordinates, weights,
// triangles, name) and frees with one free() once its display list is deleted. Reading needs no
// GL context: without one a model keeps its geometry and name (track saving and the POV export
// want them) and simply has no display lists.
#include "services/gfx/model.h"

#include "services/files/file_layer.h"
#include "services/files/file_save.h"
#include "services/gfx/gfx_test.h"
#include "services/gfx/gl_ext.h"
#include "services/gfx/model_local.h"
#include "services/util/math_util.h"
#include "services/util/memory.h"
#include "services/util/message.h"

#include <GL/gl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

GrowArray model_cache;  // created by the first model_get, kept for the run
int32_t model_generation;
int32_t frame_triangle_count;
int32_t frame_vertex_count;

// Counts beyond this are a broken file: they would overflow the GL's sizes long before memory.
enum { MODEL_COUNT_MAX = 1 << 24 };

static const float TANGENT_TINY = 1.0f / 1048576.0f; // 2^-20

// A growing array of the values read so far; reused from part to part, freed after the file.
struct ScratchArray {
    void *items;
    size_t count;
    size_t capacity;
};

struct Scratch {
    ScratchArray floats;
    ScratchArray ints;
};

// Room for count more elements at the end of the array.
static void *take(ScratchArray *array, size_t count, size_t element_size)
{
    size_t need = array->count + count;
    if (need > array->capacity) {
        size_t capacity = array->capacity ? array->capacity : 256;
        while (capacity < need)
            capacity *= 2;
        void *grown = realloc(array->items, capacity * element_size);
        if (!grown)
            mem_stop();
        array->items = grown;
        array->capacity = capacity;
    }
    void *at = (char *)array->items + array->count * element_size;
    array->count = need;
    return at;
}

static float *take_floats(Scratch *scratch, size_t count)
{
    return (float *)take(&scratch->floats, count, sizeof(float));
}

enum PartRead { PART_READ, PART_END, PART_CUT, PART_REFUSED };

struct PartHeader {
    float shininess;
    float fourth;
    float rgb[3];
    int32_t vertex_count;
    int32_t triangle_count;
};

// A value that did not scan ends the model; at the end of the data the file was cut short.
static PartRead value_missing(Stream *stream)
{
    return file_peekc(stream) >= 0 ? PART_END : PART_CUT;
}

static void add_scaled(float out[3], const float v[3], float scale)
{
    for (int k = 0; k < 3; k++)
        out[k] += v[k] * scale;
}

static void model_part_tangents(ModelPart *part)
{
    size_t n = (size_t)part->vertex_count;
    float *tangents = part->tangents;
    memset(tangents, 0, n * 3 * sizeof(float));
    for (int32_t t = 0; t < part->triangle_count; t++) {
        const int32_t *corner = part->triangles + (size_t)t * 3;
        const float *p0 = part->positions + (size_t)corner[0] * 3;
        const float *p1 = part->positions + (size_t)corner[1] * 3;
        const float *p2 = part->positions + (size_t)corner[2] * 3;
        const float *t0 = part->uvs + (size_t)corner[0] * 2;
        const float *t1 = part->uvs + (size_t)corner[1] * 2;
        const float *t2 = part->uvs + (size_t)corner[2] * 2;
        float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        float du1 = t1[0] - t0[0], dv1 = t1[1] - t0[1];
        float du2 = t2[0] - t0[0], dv2 = t2[1] - t0[1];
        float det = du1 * dv2 - du2 * dv1;
        float tangent[3] = {0, 0, 0};
        if (fabsf(det) >= TANGENT_TINY) {
            float bitangent[3] = {0, 0, 0};
            add_scaled(tangent, e1, dv2 / det);
            add_scaled(tangent, e2, -dv1 / det);
            add_scaled(bitangent, e2, du1 / det);
            add_scaled(bitangent, e1, -du2 / det);
            float tb[3], face[3];
            vec3_cross(tb, tangent, bitangent);
            vec3_cross(face, e2, e1);
            if (!(tb[0] * face[0] + tb[1] * face[1] + tb[2] * face[2] < 0))
                for (float &c : tangent)
                    c = -c;
        } else {
            // No texture gradient: any small vector along the longer edge keeps the basis sane.
            float l1 = vec3_length(e1), l2 = vec3_length(e2);
            if (l1 == 0 && l2 == 0)
                tangent[0] = TANGENT_TINY;
            else if (l1 >= l2)
                add_scaled(tangent, e1, TANGENT_TINY / l1);
            else
                add_scaled(tangent, e2, TANGENT_TINY / l2);
        }
        for (int c = 0; c < 3; c++)
            add_scaled(tangents + (size_t)corner[c] * 3, tangent, 1.0f);
    }
    for (size_t i = 0; i < n; i++) {
        float length = vec3_length(tangents + i * 3);
        if (length > 0)
            for (int k = 0; k < 3; k++)
                tangents[i * 3 + k] /= length;
    }
    if (part->bones)
        memcpy(tangents + n * 3, tangents, n * 3 * sizeof(float));
}

// Lays the part's block out from what was read into scratch.
static ModelPart *part_from_scratch(const PartHeader *header, int32_t bones, const Scratch *scratch,
                                    const char *name)
{
    size_t n = (size_t)header->vertex_count;
    size_t triangles = (size_t)header->triangle_count;
    size_t copies = bones ? 2 : 1;
    size_t vector_floats = n * 3 * copies;
    size_t name_size = strlen(name) + 1;
    size_t float_count = vector_floats * 3 + n * 2 + n * (size_t)bones;
    size_t bytes = sizeof(ModelPart) + float_count * sizeof(float) +
                   triangles * 3 * sizeof(int32_t) + name_size;
    ModelPart *part = (ModelPart *)mem_alloc(bytes);
    memset(part, 0, sizeof *part);
    part->positions = (float *)(part + 1);
    part->normals = part->positions + vector_floats;
    part->tangents = part->normals + vector_floats;
    part->uvs = part->tangents + vector_floats;
    part->weights = bones ? part->uvs + n * 2 : nullptr;
    part->triangles = (int32_t *)(part->uvs + n * 2 + n * (size_t)bones);
    char *stored_name = (char *)(part->triangles + triangles * 3);
    memcpy(stored_name, name, name_size);
    part->name = stored_name;

    part->vertex_count = header->vertex_count;
    part->triangle_count = header->triangle_count;
    part->bones = bones;
    part->shininess = header->shininess;
    part->environment = header->shininess == -1.0f;
    part->colour[0] = header->rgb[0];
    part->colour[1] = header->rgb[1];
    part->colour[2] = header->rgb[2];
    part->colour[3] = header->shininess >= 0 ? 1.0f : header->fourth;

    size_t per_vertex = 8 + (size_t)bones;
    for (size_t i = 0; i < n; i++) {
        const float *v = (const float *)scratch->floats.items + i * per_vertex;
        memcpy(part->positions + i * 3, v, 3 * sizeof(float));
        memcpy(part->normals + i * 3, v + 3, 3 * sizeof(float));
        part->uvs[i * 2] = v[6];
        part->uvs[i * 2 + 1] = 1.0f - v[7];
        if (!bones)
            continue;
        float sum = 0;
        for (int32_t b = 0; b < bones; b++)
            sum += v[8 + b];
        float *weights = part->weights + i * (size_t)bones;
        for (int32_t b = 0; b < bones; b++)
            weights[b] = sum == 0 ? 1.0f / (float)bones : v[8 + b] / sum;
    }
    if (bones) {
        memcpy(part->positions + n * 3, part->positions, n * 3 * sizeof(float));
        memcpy(part->normals + n * 3, part->normals, n * 3 * sizeof(float));
    }
    if (triangles)
        memcpy(part->triangles, scratch->ints.items, triangles * 3 * sizeof(int32_t));
    model_part_tangents(part);
    return part;
}

static PartRead model_read_part(Stream *stream, const char *name, int32_t bones, int old_form,
                                Scratch *scratch, ModelPart **out, const char **why)
{
    PartHeader header = {32.0f, 1.0f, {1.0f, 1.0f, 1.0f}, 0, 0};
    int got = old_form ? file_scanf(stream, "%d %d", &header.vertex_count, &header.triangle_count)
                       : file_scanf(stream, "%f %f %f %f %f %d %d", &header.shininess,
                                    &header.fourth, &header.rgb[0], &header.rgb[1],
                                    &header.rgb[2], &header.vertex_count, &header.triangle_count);
    if (got != (old_form ? 2 : 7))
        return PART_END;
    if (header.vertex_count < 0 || header.triangle_count < 0 ||
        header.vertex_count > MODEL_COUNT_MAX || header.triangle_count > MODEL_COUNT_MAX) {
        *why = "a count is out of range";
        return PART_REFUSED;
    }

    scratch->floats.count = 0;
    scratch->ints.count = 0;
    for (int32_t i = 0; i < header.vertex_count; i++) {
        float *v = take_floats(scratch, 8);
        if (file_scanf(stream, "%f %f %f %f %f %f %f %f", &v[0], &v[1], &v[2], &v[3], &v[4],
                       &v[5], &v[6], &v[7]) != 8)
            return value_missing(stream);
        for (int32_t b = 0; b < bones; b++) {
            float *weight = take_floats(scratch, 1);
            if (file_scanf(stream, "%f", weight) != 1)
                return value_missing(stream);
        }
    }
    for (int32_t t = 0; t < header.triangle_count; t++) {
        int32_t *corner = (int32_t *)take(&scratch->ints, 3, sizeof(int32_t));
        if (file_scanf(stream, "%d %d %d", &corner[0], &corner[1], &corner[2]) != 3)
            return value_missing(stream);
        for (int c = 0; c < 3; c++) {
            if (corner[c] < 0 || corner[c] >= header.vertex_count) {
                *why = "a triangle names a vertex the part does not have";
                return PART_REFUSED;
            }
        }
    }
    *out = part_from_scratch(&header, bones, scratch, name);
    return PART_READ;
}

static void model_free_parts(ModelPart *part)
{
    while (part) {
        ModelPart *next = part->next_part;
        if (part->display_list && kova_gl_context_current())
            glDeleteLists(part->display_list, 1);
        free(part);
        part = next;
    }
}

static void model_free_lods(Model *model)
{
    Model *level = model->next_detail;
    while (level) {
        Model *next = level->next_detail;
        model_free_parts(level);
        level = next;
    }
    model->next_detail = nullptr;
}

void model_free(Model *model)
{
    if (!model)
        return;
    model_free_lods(model);
    model_free_parts(model);
}

Model *model_read_stream(Stream *stream, const char *name)
{
    int32_t version = 0, bones = 0;
    int old_form = file_scanf(stream, "KM%d", &version) != 1;
    const char *why = nullptr;
    if (!old_form && version == 2) {
        char unused[1024];
        if (file_scanf(stream, "%d %1023s", &bones, unused) != 2 || bones < 0 ||
            bones > MODEL_COUNT_MAX)
            why = "its bone header is broken";
    }

    Scratch scratch = {};
    Model *first = nullptr;
    ModelPart **link = &first;
    int any_environment = 0;
    PartRead read = why ? PART_REFUSED : PART_READ;
    while (read == PART_READ) {
        ModelPart *part = nullptr;
        read = model_read_part(stream, name, bones, old_form, &scratch, &part, &why);
        if (read != PART_READ)
            break;
        any_environment |= part->environment;
        *link = part;
        link = &part->next_part;
        if (old_form)
            break;
    }
    free(scratch.floats.items);
    free(scratch.ints.items);
    if (read == PART_CUT)
        kova_log("Model %.900s ends inside a part; the parts before it are kept\n", name);
    if (read == PART_REFUSED) {
        kova_log("Model %.900s refused: %s\n", name, why);
        model_free_parts(first);
        return nullptr;
    }
    if (!first)
        return nullptr;
    first->environment = any_environment;
    for (ModelPart *part = first; part; part = part->next_part) {
        model_part_compile(part);
        // The rest copy: a skinned part's posed vertices stay within the reach of its bones.
        const float *rest = part->positions + (part->bones ? (size_t)part->vertex_count * 3 : 0);
        for (int32_t i = 0; i < part->vertex_count; i++) {
            const float *v = rest + (size_t)i * 3;
            first->reach = fmaxf(first->reach, sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
        }
    }
    return first;
}

static Model *model_read_file(const char *name)
{
    Stream *stream = file_open(name, "r");
    if (!stream)
        return nullptr;
    Model *model = model_read_stream(stream, name);
    file_close(stream);
    return model;
}

static Model *cached(int32_t i)
{
    return ((Model **)model_cache.items)[i];
}

static Model *cache_find(const char *name)
{
    for (int32_t i = 0; i < model_cache.count; i++)
        if (strcmp(cached(i)->name, name) == 0)
            return cached(i);
    for (int32_t i = 0; i < model_cache.count; i++) {
        if (strcasecmp(cached(i)->name, name) == 0) {
            char text[1024];
            snprintf(text, sizeof text, "Warning: case mismatch on '%.900s'", name);
            msg_print(text);
            return cached(i);
        }
    }
    return nullptr;
}

// Every game file named <stem>_lod<k>... joins the chain at distance 2^k, nearest first.
static void find_detail_levels(Model *model, const char *name)
{
    const char *stem = name + 1;
    const char *dot = strrchr(stem, '.');
    size_t stem_length = dot ? (size_t)(dot - stem) : strlen(stem);
    for (const char *const *file = file_list(); file && *file; file++) {
        const char *entry = *file;
        if (strncmp(entry, stem, stem_length) != 0 || strncmp(entry + stem_length, "_lod", 4) != 0)
            continue;
        const char *number = entry + stem_length + 4;
        char *number_end = nullptr;
        double k = strtod(number, &number_end);
        if (number_end == number)
            continue;
        size_t length = strlen(entry);
        if (length >= 3 && strcmp(entry + length - 3, ".gz") == 0)
            length -= 3;
        char *level_name = (char *)mem_alloc(length + 2);
        level_name[0] = '@';
        memcpy(level_name + 1, entry, length);
        level_name[length + 1] = '\0';
        Model *level = model_read_file(level_name);
        free(level_name);
        if (!level)
            continue;
        level->detail_distance = (float)pow(2.0, k);
        model->reach = fmaxf(model->reach, level->reach);
        Model **at = &model->next_detail;
        while (*at && (*at)->detail_distance <= level->detail_distance)
            at = &(*at)->next_detail;
        level->next_detail = *at;
        *at = level;
    }
}

Model *model_get(const char *name)
{
    if (!name)
        return nullptr;
    if (!model_cache.items)
        mem_grow_array_create(&model_cache, sizeof(Model *));
    Model *model = cache_find(name);
    if (model) {
        model->generation = model_generation;
        return model;
    }
    model = model_read_file(name);
    if (!model)
        return nullptr;
    model->generation = model_generation;
    model->next_detail = nullptr;
    kova_grow_array_append(&model_cache, &model); // a full cache still hands the model out
    if (name[0] == '@')
        find_detail_levels(model, name);
    return model;
}

void model_purge(void)
{
    Model **items = (Model **)model_cache.items;
    for (int32_t i = model_cache.count - 1; i >= 0; i--) {
        Model *model = items[i];
        if (model->generation == 0 || model->generation == model_generation)
            continue;
        if (debug_level) {
            char text[1024];
            snprintf(text, sizeof text, "deleting model %.900s", model->name);
            msg_print(text);
        }
        model_free(model);
        memmove(items + i, items + i + 1, (size_t)(model_cache.count - i - 1) * sizeof *items);
        model_cache.count--;
    }
}

void model_test_forget_all(void)
{
    for (int32_t i = 0; i < model_cache.count; i++)
        cached(i)->generation = -1;
    model_generation = -2;
    model_purge();
    model_generation = 0;
}

int model_has_env_parts(const Model *model)
{
    return model ? model->environment : 0;
}

const char *model_name(const Model *model)
{
    return model ? model->name : nullptr;
}

// One "\t<name> {" block of count vectors of size floats each.
static void write_pov_vectors(Stream *stream, const char *block, const float *values,
                              int32_t count, int size)
{
    file_printf(stream, "\t%s {\n", block);
    file_printf(stream, "\t\t%d\n", count);
    for (int32_t i = 0; i < count; i++) {
        const float *v = values + (size_t)i * (size_t)size;
        const char *comma = i + 1 < count ? "," : "";
        if (size == 3)
            file_printf(stream, "\t\t<%f,%f,%f>%s\n", (double)v[0], (double)v[1], (double)v[2],
                        comma);
        else
            file_printf(stream, "\t\t<%f,%f>%s\n", (double)v[0], (double)v[1], comma);
    }
    file_printf(stream, "\t}\n");
}

void model_write_pov_mesh(const Model *model, Stream *stream)
{
    if (!model || !stream)
        return;
    file_printf(stream, "mesh2 {\n");
    write_pov_vectors(stream, "vertex_vectors", model->positions, model->vertex_count, 3);
    write_pov_vectors(stream, "normal_vectors", model->normals, model->vertex_count, 3);
    write_pov_vectors(stream, "uv_vectors", model->uvs, model->vertex_count, 2);
    file_printf(stream, "\tface_indices {\n");
    file_printf(stream, "\t\t%d\n", model->triangle_count);
    for (int32_t t = 0; t < model->triangle_count; t++) {
        const int32_t *c = model->triangles + (size_t)t * 3;
        file_printf(stream, "\t\t<%d,%d,%d>%s\n", (int)c[0], (int)c[1], (int)c[2],
                    t + 1 < model->triangle_count ? "," : "");
    }
    file_printf(stream, "\t}\n");
    file_printf(stream, "}\n");
}

// The reason a part cannot be written so that it reads back, or null.
static const char *km_part_fault(const KmPart *part, int32_t bones)
{
    if (part->vertex_count < 0 || part->triangle_count < 0 ||
        part->vertex_count > MODEL_COUNT_MAX || part->triangle_count > MODEL_COUNT_MAX)
        return "a count is out of range";
    if ((part->vertex_count && (!part->positions || !part->normals || !part->uvs ||
                                (bones && !part->weights))) ||
        (part->triangle_count && !part->triangles))
        return "its arrays are missing";
    for (int32_t i = 0; i < part->triangle_count * 3; i++)
        if (part->triangles[i] < 0 || part->triangles[i] >= part->vertex_count)
            return "a triangle names a vertex the part does not have";
    return nullptr;
}

static int write_floats(Stream *stream, const float *values, int32_t count, const char *end)
{
    int ok = 1;
    for (int32_t i = 0; i < count && ok; i++) {
        char text[FILE_FLOAT_TEXT_SIZE];
        file_format_float(text, values[i]);
        ok = file_printf(stream, "%s%s", text, i + 1 < count ? " " : end) > 0;
    }
    return ok;
}

int model_write_km(const char *path, const KmPart *parts, int32_t part_count, int32_t bones)
{
    const char *fault = bones < 0 || bones > MODEL_COUNT_MAX || part_count < 1 ? "nothing to write"
                                                                                : nullptr;
    for (int32_t p = 0; p < part_count && !fault; p++)
        fault = km_part_fault(&parts[p], bones);
    if (fault) {
        kova_log("Can't write model %.900s: %s\n", path, fault);
        return 0;
    }
    Stream *stream = file_save_open(path, "w");
    if (!stream)
        return 0;
    int ok = bones ? file_printf(stream, "KM2\n%d weights\n", (int)bones) > 0
                   : file_printf(stream, "KM1\n") > 0;
    for (int32_t p = 0; p < part_count && ok; p++) {
        const KmPart *part = &parts[p];
        float head[5] = {part->shininess, part->colour[3], part->colour[0], part->colour[1],
                         part->colour[2]};
        ok = write_floats(stream, head, 5, " ") &&
             file_printf(stream, "%d %d\n", (int)part->vertex_count, (int)part->triangle_count) > 0;
        for (int32_t i = 0; i < part->vertex_count && ok; i++) {
            size_t at = (size_t)i;
            ok = write_floats(stream, part->positions + at * 3, 3, "  ") &&
                 write_floats(stream, part->normals + at * 3, 3, "  ") &&
                 write_floats(stream, part->uvs + at * 2, 2, bones ? "  " : "\n") &&
                 (!bones || write_floats(stream, part->weights + at * (size_t)bones, bones, "\n"));
        }
        for (int32_t t = 0; t < part->triangle_count && ok; t++) {
            const int32_t *c = part->triangles + (size_t)t * 3;
            ok = file_printf(stream, "%d %d %d\n", (int)c[0], (int)c[1], (int)c[2]) > 0;
        }
    }
    return file_save_close(stream, ok);
}
