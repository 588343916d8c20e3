// Any command line: parsing never crashes, and every outcome is one of the three results.
#include "race/demo.h"
#include "shell/options.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>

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

    static FILE *quiet = freopen("/dev/null", "w", stderr);
    (void)quiet;
    demo_play_name = nullptr;
    ArgCursor cursor = {(int)args.size(), argv.data(), 0};
    OptionsResult result = options_parse(&cursor);
    if (result != OPTIONS_RUN && result != OPTIONS_EXIT_OK && result != OPTIONS_EXIT_ERROR)
        abort();
    if (result == OPTIONS_RUN && cursor.remaining != 0)
        abort();
    return 0;
}
