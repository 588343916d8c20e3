// rk_data: writes the sample game data set into a folder, for the game and the tests.
#include "tools/sample_data.h"

#include <stdio.h>

int main(int argc, char **argv)
{
    if (argc != 2 || argv[1][0] == '-') {
        fprintf(stderr, "usage: rk_data <data folder>\n");
        return 2;
    }
    if (!sample_write_all(argv[1])) {
        fprintf(stderr, "rk_data: could not write the sample data into '%s'\n", argv[1]);
        return 1;
    }
    return 0;
}
