// Fixtures for the terrain tests.
#include "tests/world/world_fixtures.h"

#include "world/terrain.h"
#include "tests/support/test_files.h"

#include <filesystem>

// Builds a small terrain track in memory, writes it to disk and loads it. fixture_files makes the
// file contents, taking heights from fixture_value so that a test can compute an expected sample
// itself; load_fixture writes them with write_files and runs the real loader on the folder.
unsigned fixture_value(int i, int j)
{
    // Sample (2, 3) gives 74 + 303 = 377; at 7 levels the largest is 256 * 138 = 35328, so nothing
    // wraps there.
    return (unsigned)(i * 37 + j * 101) % 65536u;
}

std::string netpbm(const char *magic, int width, int height, int channels, unsigned char value)
{
    std::string bytes = std::string(magic) + "\n" + std::to_string(width) + " " +
                        std::to_string(height) + "\n255\n";
    bytes.append((size_t)width * height * channels, (char)value);
    return bytes;
}

std::map<std::string, std::string> fixture_files(int levels)
{
    // 7 levels give 128 tiles and 257 samples a side.
    int tiles = 1 << levels, samples = 2 * tiles + 1;
    std::string raw = std::to_string(levels) + " 2 0 64\n:";
    for (int j = 0; j < samples; j++)
        for (int i = 0; i < samples; i++) {
            unsigned v = fixture_value(i, j);
            // Low byte first: 377 is stored as 0x79, 0x01.
            raw += (char)(v & 0xff);
            raw += (char)(v >> 8);
        }
    std::string tile_map;
    for (int k = 0; k < tiles * tiles; k++)
        tile_map += (char)(k % 3); // 2 is past the last tile
    return {
        {"terrain.hf", raw},
        {"shadingx2.ppm", netpbm("P6", samples, samples, 3, 100)},
        {"tileinfo", "texture @fixture/a.png\nfriction 0.5 10\naddtile\n"
                     "texture @fixture/a-alt1.png\naddtile\n"},
        {"tilemap", tile_map},
    };
}

void write_files(const std::string &folder, const std::map<std::string, std::string> &files)
{
    std::filesystem::create_directories(folder);
    for (const auto &[name, bytes] : files)
        write_text_file(folder + "/" + name, bytes);
}

std::string load_fixture(const std::string &dir, const char *name,
                         const std::map<std::string, std::string> &files)
{
    std::string folder = dir + "/" + name;
    write_files(folder, files);
    return terrain_load(&terrain_record, folder.c_str()) ? folder : "";
}

