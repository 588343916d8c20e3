// Small helpers for tests that read and write scratch files.
#pragma once

#include <string>

// A fresh folder under the build's temporary area, removed with its contents at destruction.
struct ScratchDir {
    ScratchDir();
    ~ScratchDir();
    std::string path;
    std::string file(const std::string &name) const { return path + "/" + name; }
};

std::string read_text_file(const std::string &path);
void write_text_file(const std::string &path, const std::string &text);
