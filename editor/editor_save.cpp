// Saving and exporting the edited track. Not built yet: nothing is written, and both say so.
#include "editor/editor_save.h"

#include "services/util/message.h"

int editor_save_track(void)
{
    msg_print("Saving the track is not available yet\n");
    return 0;
}

int editor_export_pov(void)
{
    msg_print("The POV-Ray export is not available yet\n");
    return 0;
}
