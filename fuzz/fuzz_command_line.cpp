// Any command line: parsing never crashes, and every outcome is one of the three results.
#include "race/demo.h"
#include "shell/options.h"

#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <string>
#include <vector>

// The parser's complaints go to /dev/null for the call only: the fuzzer's own report and
// statistics still need standard error.
static OptionsResult quietly(ArgCursor *cursor)
{
    static int quiet = open("/dev/null", O_WRONLY);
    fflush(stdout);
    fflush(stderr);
    int saved_out = dup(1), saved_err = dup(2);
    dup2(quiet, 1);
    dup2(quiet, 2);
    OptionsResult result = options_parse(cursor);
    fflush(stdout);
    fflush(stderr);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    close(saved_out);
    close(saved_err);
    return result;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Arguments are the NUL-separated pieces of the input.
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back() += (char)data[i];
    }
    std::vector<char *> argv;
    for (std::string &arg : args) {
        if (arg.rfind("--open-home", 0) == 0)
            arg = "--x"; // would start the desktop's file manager
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    demo_play_name = nullptr;
    ArgCursor cursor = {(int)args.size(), argv.data(), 0};
    OptionsResult result = quietly(&cursor);
    if (result != OPTIONS_RUN && result != OPTIONS_EXIT_OK && result != OPTIONS_EXIT_ERROR)
        abort();
    if (result == OPTIONS_RUN && cursor.remaining != 0)
        abort();
    return 0;
}
