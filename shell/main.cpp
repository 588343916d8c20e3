// The game's entry point: the whole run is start-up, the frame loop and shut-down.
#include "shell/startup.h"

int main(int argc, char **argv)
{
    return shell_main(argc, argv);
}
