// Fixtures for the terrain tests: a small track folder written file by file, and the messages
// posted while something ran.
#pragma once

#include "tests/support/test_messages.h"

#include <map>
#include <string>
#include <vector>

enum {
    FIXTURE_LEVELS = 7,
    FIXTURE_TILES = 1 << FIXTURE_LEVELS,
    FIXTURE_SAMPLES = 2 * FIXTURE_TILES + 1,
};

// The stored 16-bit value of fixture sample (i, j).
unsigned fixture_value(int i, int j);

// The files of a small track by name: raw heights from 0 to 64 ft, 2 ft apart, half-intensity
// shading, two tiles and a tile map, FIXTURE_LEVELS unless told. Change or erase entries before
// writing.
std::map<std::string, std::string> fixture_files(int levels = FIXTURE_LEVELS);
void write_files(const std::string &folder, const std::map<std::string, std::string> &files);

// Writes files into dir/name and loads the terrain record from there; "" when the load fails.
std::string load_fixture(const std::string &dir, const char *name,
                         const std::map<std::string, std::string> &files = fixture_files());

// "P6"/"P5" image bytes with every sample set to value.
std::string netpbm(const char *magic, int width, int height, int channels, unsigned char value);

