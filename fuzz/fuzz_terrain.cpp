// The terrain readers over any bytes: "tileinfo" and "texturelist" leave the tile tables within
// their invariants, a "terrain.hf" either loads a whole record or leaves it unloaded, and tile
// codes of any names stay in range. The first byte picks the reader.
#include "world/terrain.h"

#include "services/files/file_layer.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <string>
#include <vector>

static Terrain s_terrain; // every run starts from what the last one left

static void check_tiles(const Terrain *t)
{
    if (t->tile_count < 0 || t->tile_count > TERRAIN_MAX_TILES)
        abort();
    for (int k = 0; k < t->tile_count; k++) {
        for (const float *keys : {t->tile_friction_key[k], t->tile_roll_key[k]}) {
            int ended = 0;
            for (int p = 0; p < TERRAIN_CURVE_POINTS; p++) {
                if (keys[p] == 0) {
                    ended = 1;
                    continue;
                }
                if (ended || !(keys[p] > 0) || !isfinite(keys[p]))
                    abort();
            }
        }
        for (const RoostType &r : t->tile_roost[k])
            if (!(r.drag >= 0 && r.drag <= 128) || r.mode < 0 || r.mode > 2)
                abort();
    }
}

static Stream *stream_over(const uint8_t *data, size_t size)
{
    FILE *file = fmemopen((void *)data, size, "rb");
    return file ? file_stream_new(file, 0, (int32_t)size, 0) : nullptr;
}

static std::string s_folder; // made at the first height field, removed at exit

static void remove_folder(void)
{
    remove((s_folder + "/terrain.hf").c_str());
    rmdir(s_folder.c_str());
}

static const char *scratch_folder(void)
{
    if (s_folder.empty()) {
        char pattern[] = "/tmp/fuzz-terrain-XXXXXX";
        if (!mkdtemp(pattern))
            abort();
        s_folder = pattern;
        atexit(remove_folder);
    }
    return s_folder.c_str();
}

static void load_height_field(const uint8_t *data, size_t size)
{
    std::string path = std::string(scratch_folder()) + "/terrain.hf";
    FILE *out = fopen(path.c_str(), "wb");
    if (!out)
        return;
    fwrite(data, 1, size, out);
    fclose(out);
    if (terrain_load(&s_terrain, scratch_folder()))
        abort(); // nothing but the header is there
    if (s_terrain.heights || s_terrain.levels)
        abort();
}

static void tile_codes(const uint8_t *data, size_t size)
{
    std::string text((const char *)data, size);
    std::vector<std::string> names;
    size_t start = 0;
    for (size_t k = 0; k <= text.size(); k++)
        if (k == text.size() || text[k] == '\0') {
            names.push_back(text.substr(start, k - start));
            start = k + 1;
        }
    std::vector<const char *> pointers;
    for (const std::string &n : names)
        pointers.push_back(n.c_str());
    int count = (int)pointers.size();
    for (const char *name : pointers) {
        int code = terrain_tile_code(name, pointers.data(), count);
        if (code == -1 || code == -256)
            continue;
        int a = code >> 16, b = code >> 8 & 0xff;
        if (code < 0 || a >= count || b >= count || (code & 0xf0) != 0)
            abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 65536)
        return 0;
    const uint8_t *body = data + 1;
    size_t length = size - 1;
    switch (data[0] % 4) {
    case 0:
    case 1: {
        Stream *stream = stream_over(body, length);
        if (!stream)
            return 0;
        if (data[0] % 4 == 0)
            terrain_load_tileinfo(&s_terrain, stream);
        else
            terrain_load_texturelist(&s_terrain, stream);
        file_close(stream);
        check_tiles(&s_terrain);
        break;
    }
    case 2:
        load_height_field(body, length);
        break;
    case 3:
        tile_codes(body, length);
        break;
    }
    return 0;
}
