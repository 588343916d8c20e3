// The audio interface over its drivers. Only closing exists so far: nothing opens a device yet.
#include "platform/kova.h"

void kova_audio_close(AudioDevice *device)
{
    (void)device;
}
