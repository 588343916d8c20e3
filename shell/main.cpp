// The game's entry point. The shell is not built yet: it only finds the game data and says so.
#include "platform/kova.h"
#include "services/files/file_layer.h"

#include <stdio.h>

int main(void)
{
    if (!file_check_data_folder()) {
        kova_message_box("Problem starting Ruttmark", "Can't find game data\n");
        return 0;
    }
    printf("Ruttmark found its game data but is not playable yet.\n");
    return 0;
}
