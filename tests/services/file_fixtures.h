// Fixtures for the file tests: gzip members built by hand and streams over bytes.
#pragma once

#include "services/files/file_layer.h"

#include <string>

enum { GZ_HCRC = 2, GZ_EXTRA = 4, GZ_NAME = 8, GZ_COMMENT = 16 };

// A gzip member of data whose header carries the fields that flags name.
std::string gzip_member(const std::string &data, int flags = 0);

// A plain stream over bytes in a temporary file.
Stream *stream_over(const std::string &bytes);

// Everything the stream still gives.
std::string read_rest(Stream *stream);

// Writes bytes to path, making its folders.
void put_file(const std::string &path, const std::string &bytes);
