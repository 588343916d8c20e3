// The readers of the track's object files over any bytes; the first byte picks the file:
// "statues" and "billboards" read whatever scans, stand where they say and are written back to
// text that reads back the same; "lighting" leaves a unit sun and flares of at most eight
// elements; "flaggers" leaves billboards that exist and checkpoints within the gates.
#include "fuzz/fuzz_stream.h"
#include "services/files/file_layer.h"
#include "world/lighting.h"
#include "world/statues.h"
#include "world/timing_gates.h"
#include "world/track_loader.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <string>

// The low two bits of the first input byte choose a reader, and the bytes after it are the file's
// content. Statues and billboards are read from a stream and, if their numbers are finite, go
// through check_round_trip; lighting and flaggers are loaded by path from a scratch file. The
// readers fill global arrays, which each accepted run creates at its start and frees at its end.
static std::string s_folder; // made at the first run, removed at exit

static void remove_folder(void)
{
    for (const char *name : {"/input", "/written"})
        remove((s_folder + name).c_str());
    rmdir(s_folder.c_str());
}

static std::string scratch_file(const char *name)
{
    // An empty name means no folder exists yet. Later calls reuse the same folder, so each write
    // replaces the file of the run before.
    if (s_folder.empty()) {
        char pattern[] = "/tmp/fuzz-track-objects-XXXXXX";
        if (!mkdtemp(pattern))
            abort();
        s_folder = pattern;
        atexit(remove_folder);
    }
    return s_folder + "/" + name;
}

static std::string write_file(const char *name, const uint8_t *data, size_t size)
{
    std::string path = scratch_file(name);
    FILE *out = fopen(path.c_str(), "wb");
    if (!out)
        abort();
    fwrite(data, 1, size, out);
    fclose(out);
    return path;
}

static std::string read_file(const std::string &path)
{
    std::string text;
    FILE *in = fopen(path.c_str(), "rb");
    if (!in)
        abort();
    char chunk[4096];
    size_t got;
    // Appending by the count read keeps zero bytes and a short last chunk intact.
    while ((got = fread(chunk, 1, sizeof chunk, in)) > 0)
        text.append(chunk, got);
    fclose(in);
    return text;
}

// Walks n floats in a row from v. Callers pass the address of a struct's x, so the fields counted
// from there must stay adjacent floats; adding or moving one means changing n.
static bool finite_all(const float *v, int n)
{
    for (int i = 0; i < n; i++)
        if (!isfinite(v[i]))
            return false;
    return true;
}

// Written, read back into fresh arrays and written again: the same text.
template <typename Read, typename Write> static void check_round_trip(Read read, Write write)
{
    std::string first = scratch_file("written");
    if (!write(first.c_str()))
        abort();
    // The text is kept in memory because the second write goes to the same path. Comparing text
    // with text, rather than with the input, allows the input to have more digits or other spacing
    // than the writer produces.
    std::string text = read_file(first);
    // Without fresh arrays the second write could include items from the first read.
    track_arrays_free();
    track_arrays_create();
    Stream *in = file_open(first.c_str(), "r");
    if (!in)
        abort();
    read(in);
    file_close(in);
    if (!write(first.c_str()) || read_file(first) != text)
        abort();
}

static void fuzz_statues(Stream *in)
{
    statues_read(in);
    bool finite = true;
    for (int i = 0; i < statues.count; i++) {
        const Statue &s = ((const Statue *)statues.items)[i];
        if (s.y != s.height_above_ground && !isnan(s.y))
            abort(); // no ground loaded: height 0
        // Very large angles are left out of the length test.
        if (isfinite(s.yaw) && fabsf(s.yaw) < 1e6f)
            for (int c = 0; c < 3; c++) {
                const float *m = s.rotation;
                // Squared length of column c in a matrix stored by rows: for c = 1 it uses
                // elements 1, 4 and 7. A rotation's columns have length 1.
                float length = m[c] * m[c] + m[3 + c] * m[3 + c] + m[6 + c] * m[6 + c];
                if (fabsf(length - 1) > 1e-4f)
                    abort();
            }
        finite = finite && finite_all(&s.x, 5);
    }
    statue_grid_rebuild();
    if (finite)
        check_round_trip(statues_read, statue_write);
}

static void fuzz_billboards(Stream *in)
{
    billboards_read(in);
    // Every billboard has two entries in the sort list, so 3 billboards need 6.
    if (billboard_sort_list.count != 2 * billboards.count)
        abort();
    bool finite = true;
    for (int i = 0; i < billboards.count; i++)
        finite = finite && finite_all(&((const Billboard *)billboards.items)[i].x, 6);
    if (finite)
        check_round_trip(billboards_read, billboard_write);
}

static void fuzz_lighting(const uint8_t *data, size_t size)
{
    lighting_load(write_file("input", data, size).c_str());
    const float *v = lighting.sun_vector;
    if (fabsf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] - 1) > 1e-4f)
        abort();
    for (int i = 0; i < lens_flares.count; i++) {
        const LensFlare &f = ((const LensFlare *)lens_flares.items)[i];
        if (f.element_count < 0 || f.element_count > LENS_FLARE_ELEMENTS ||
            (f.directional != 0 && f.directional != 1))
            abort();
    }
}

static void fuzz_flaggers(const uint8_t *data, size_t size, int gates)
{
    // Only the count is set, as no gates are loaded here, and it goes back to 0 before the checks.
    timing_gate_count = gates;
    flaggers_load(write_file("input", data, size).c_str());
    timing_gate_count = 0;
    // These two may be -1, for no billboard, while a section flagger below must have a real index.
    for (int index : {start_flagger.billboard, lap_flagger.billboard})
        if (index < -1 || index >= billboards.count)
            abort();
    for (int i = 0; i < section_flaggers.count; i++) {
        const SectionFlagger &f = ((const SectionFlagger *)section_flaggers.items)[i];
        if (f.billboard < 0 || f.billboard >= billboards.count)
            abort();
        // With 5 gates the allowed values are -1 to 4; with 0 gates only -1 is left.
        for (int32_t g : f.gates)
            if (g < -1 || g > (gates > 0 ? gates - 1 : -1))
                abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 16384)
        return 0;
    track_arrays_create();
    // Both start indexes go to 0 so that they match the newly created arrays.
    first_track_statue = first_track_billboard = 0;
    const uint8_t *file = data + 1;
    size_t length = size - 1;
    switch (data[0] & 3) {
    case 0:
    case 1:
        if (Stream *in = fuzz_stream(file, length)) {
            if (data[0] & 1)
                fuzz_billboards(in);
            else
                fuzz_statues(in);
            file_close(in);
        }
        break;
    case 2:
        fuzz_lighting(file, length);
        break;
    default:
        // The upper six bits give a gate count from 0 to 63. A first byte of 23 picks this case
        // (23 & 3 = 3) with 5 gates (23 >> 2).
        fuzz_flaggers(file, length, data[0] >> 2);
        break;
    }
    track_arrays_free();
    return 0;
}
