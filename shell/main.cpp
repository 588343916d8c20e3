// The game's entry point. The shell is not built yet, so it only says so.
#include "platform/kova.h"

#include <stdio.h>

int main(void)
{
    printf("Ruttmark is not playable yet: only the platform base and the utilities are built.\n");
    return 0;
}
