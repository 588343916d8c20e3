// Scratch folders and whole-file reads and writes for tests.
#include "tests/support/test_files.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdlib.h>

// Ties a uniquely named folder to an object's lifetime, and moves whole files to and from strings
// in binary mode.
ScratchDir::ScratchDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "rk-test-XXXXXX").string();
    // The X's are replaced in place, so the call needs the string's own writable buffer.
    char *made = mkdtemp(pattern.data());
    path = made ? made : pattern;
}

ScratchDir::~ScratchDir()
{
    // With an error code, a failed removal doesn't throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string read_text_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_text_file(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}
