// The game's entry point: the whole run is start-up, the frame loop and shut-down.
#include "shell/startup.h"

#if defined(__SANITIZE_ADDRESS__)
// SDL's D-Bus connection keeps a block that only the library could free; without this a clean
// shut-down of the sanitizer build would exit 1 on the leak report.
extern "C" const char *__lsan_default_suppressions(void)
{
    return "leak:libdbus-1.so\n";
}
#endif

int main(int argc, char **argv)
{
    return shell_main(argc, argv);
}
