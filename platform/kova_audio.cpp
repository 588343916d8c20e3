// The audio interface over its drivers. No driver exists yet: opening gives no device, so the
// game runs silent, and the operations on a device or voice do nothing.
#include "platform/kova.h"

AudioDevice *kova_audio_open(PlatformWindow *window)
{
    (void)window;
    return nullptr;
}

AudioDevice *kova_audio_open_readback(PlatformWindow *window, int32_t rate, int32_t frames_per_block)
{
    (void)window;
    (void)rate;
    (void)frames_per_block;
    return nullptr;
}

void kova_audio_close(AudioDevice *device)
{
    (void)device;
}

int kova_audio_update(AudioDevice *device)
{
    (void)device;
    return 1;
}

const uint8_t *kova_audio_mix_block(AudioDevice *device)
{
    (void)device;
    return nullptr;
}

void kova_voice_free(AudioVoice *voice)
{
    (void)voice;
}
