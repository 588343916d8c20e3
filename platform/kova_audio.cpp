// The audio front end and its drivers: a table of operations per driver, tried in order.
//
// Three driver slots exist. DirectSound never opens on this platform; its decibel and pan rule
// is kept as a pure function for the day a hardware-buffer driver needs it. The "waveOut" slot
// plays through SDL's audio device: SDL's callback fills whole fragments of 1/64 s from the
// software mixer, and SDL's device lock is the mixer lock, held by the callback around each
// fragment and by every voice operation. Readback mixes one block into memory whenever the game
// asks, on the caller's thread, for recording a run's sound in step with the simulation.
//
// Callers never check whether audio is open: with no driver current every operation does
// nothing and reports 0 (none for a voice).
#include "platform/kova_audio_local.h"
#include "platform/kova_local.h"
#include "platform/kova_test.h"

#include <SDL.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

struct AudioDriver {
    AudioDevice *(*open)(PlatformWindow *window);
    AudioDevice *(*open_readback)(PlatformWindow *window, int32_t rate, int32_t frames_per_block);
    void (*close)(AudioDevice *device);
    int (*update)(AudioDevice *device);
    const uint8_t *(*mix_block)(AudioDevice *device);
    AudioVoice *(*voice_new)(AudioDevice *device, int32_t length, const uint8_t *data,
                             int32_t rate);
    AudioVoice *(*voice_clone)(AudioVoice *voice);
    void (*voice_free)(AudioVoice *voice);
    int (*voice_play)(AudioVoice *voice);
    int (*voice_stop)(AudioVoice *voice);
    int (*voice_set_rate)(AudioVoice *voice, int32_t rate);
    int (*voice_set_volume)(AudioVoice *voice, int32_t volume);
    int (*voice_set_pan)(AudioVoice *voice, int32_t pan);
    int (*voice_set_loop)(AudioVoice *voice, int32_t loop);
    int32_t (*voice_position)(AudioVoice *voice);
    int (*voice_write)(AudioVoice *voice, int32_t length, const uint8_t *data, int32_t position);
};

// Both mixing drivers hand out this record; only one device is open at a time.
struct AudioDevice {
    AudioMixer mixer;
    void *block; // accumulators and output in one allocation
    SDL_AudioDeviceID sdl_device; // 0 when closed
    int32_t fragments_written;
    int32_t mixahead;       // fragments
    int32_t fragment_bytes; // frames per block x channels
    int32_t fragment_used;  // bytes of the current fragment already handed to SDL
    int32_t thread_started; // set by the first callback
};

static const AudioDriver *kova_audio_driver; // none while no device is open
static AudioDevice kova_waveout_state;       // cleared at each open
static AudioDevice s_readback;               // cleared at each open

static int32_t clamp_int(int64_t v, int32_t low, int32_t high)
{
    return v < low ? low : v > high ? high : (int32_t)v;
}

// Accumulators for both channels, then the output block, in one allocation.
static int mixer_allocate(AudioDevice *device, int32_t frames, int32_t channels)
{
    size_t accumulators = (size_t)frames * sizeof(int32_t);
    uint8_t *block = (uint8_t *)malloc(2 * accumulators + (size_t)frames * (size_t)channels);
    if (!block)
        return 0;
    device->block = block;
    device->mixer.left = (int32_t *)block;
    device->mixer.right = channels == 2 ? (int32_t *)(block + accumulators) : nullptr;
    device->mixer.output = block + 2 * accumulators;
    device->mixer.frames_per_block = frames;
    device->mixer.stereo = channels == 2;
    return 1;
}

static int32_t voice_budget_option(void)
{
    return kova_sound_channels_option();
}

static AudioDevice *no_device(PlatformWindow *window)
{
    (void)window;
    return nullptr;
}

static AudioDevice *no_readback(PlatformWindow *window, int32_t rate, int32_t frames_per_block)
{
    (void)window;
    (void)rate;
    (void)frames_per_block;
    return nullptr;
}

static int update_done(AudioDevice *device)
{
    (void)device;
    return 1;
}

static const uint8_t *no_block(AudioDevice *device)
{
    (void)device;
    return nullptr;
}

static AudioVoice *mixer_voice_new(AudioDevice *device, int32_t length, const uint8_t *data,
                                   int32_t rate)
{
    return kova_mixer_voice_new(&device->mixer, length, data, rate);
}

// DirectSound: hardware buffers through a library that this platform does not have. Its slots
// past open are never reached, as it never becomes the current driver.

static int32_t s_db_table[1025]; // hundredths of a decibel by level / 32; built on first use
static int s_db_table_ready;

int32_t kova_dsound_db_from_level(int32_t level)
{
    if (level < 0)
        return -10000;
    if (level > 0x7fff)
        return 0;
    if (!s_db_table_ready) {
        s_db_table[0] = -10000;
        for (int i = 1; i < 1024; i++)
            s_db_table[i] = (int32_t)(2000.0 * log10((double)i / 1024.0));
        s_db_table[1024] = 0;
        s_db_table_ready = 1;
    }
    int32_t i = level >> 5;
    return s_db_table[i] + ((s_db_table[i + 1] - s_db_table[i]) * (level & 31) >> 5);
}

void kova_dsound_volume_pan(int32_t volume, int32_t pan, int32_t *volume_value, int32_t *pan_value)
{
    volume = clamp_int(volume, 0, 0x7fff);
    pan = clamp_int(pan, -0x7fff, 0x7fff);
    int32_t away;
    if (pan < 0) {
        *pan_value = kova_dsound_db_from_level(0x7fff + pan);
        away = -pan;
    } else {
        *pan_value = -kova_dsound_db_from_level(0x7fff - pan);
        away = pan;
    }
    *volume_value = kova_dsound_db_from_level((away / 2 + 0x4000) * volume / 0x8000);
}

static const AudioDriver dsound_driver = {
    no_device, no_readback, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr,   nullptr,     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// "waveOut": SDL's audio device, 8-bit at "sound-rate", mixed by SDL's callback thread.

static void SDLCALL waveout_fill(void *user, Uint8 *stream, int length)
{
    AudioDevice *device = (AudioDevice *)user;
    if (!device->thread_started) {
        device->thread_started = 1;
        kova_log("Audio thread begin\n");
    }
    while (length > 0) {
        if (device->fragment_used >= device->fragment_bytes) {
            device->fragments_written++;
            kova_mixer_mix_block(&device->mixer);
            device->fragment_used = 0;
        }
        int n = device->fragment_bytes - device->fragment_used;
        if (n > length)
            n = length;
        memcpy(stream, device->mixer.output + device->fragment_used, (size_t)n);
        device->fragment_used += n;
        stream += n;
        length -= n;
    }
}

static void waveout_release(AudioDevice *device)
{
    if (device->sdl_device)
        SDL_CloseAudioDevice(device->sdl_device);
    device->sdl_device = 0;
    free(device->block);
    device->block = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

static AudioDevice *waveout_open(PlatformWindow *window)
{
    (void)window;
    AudioDevice *device = &kova_waveout_state;
    kova_log("Opening waveOut audio...\n");
    if (device->sdl_device) {
        kova_log("Audio already open\n");
        return nullptr;
    }
    *device = AudioDevice{};
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        kova_log("No audio device\n");
        return nullptr;
    }
    char *name = nullptr;
    SDL_AudioSpec preferred = {};
    int channels = 2;
    if (SDL_GetDefaultAudioInfo(&name, &preferred, 0) == 0 && preferred.channels == 1)
        channels = 1;
    kova_log("Found a %s\n", name ? name : SDL_GetCurrentAudioDriver());
    SDL_free(name);

    int32_t budget = voice_budget_option();
    int32_t rate = kova_sound_rate_option();
    int32_t frames = rate / 64;
    // SDL counts its buffer in 16 bits of frames.
    device->mixahead =
        clamp_int(kova_sound_mixahead_fragments(), 1, clamp_int(65535 / frames, 1, 32));
    kova_log("Waveout rate: %d\n", rate);
    kova_log("Waveout channels: %d\n", budget);
    kova_log("Waveout mixahead: %d\n", device->mixahead * 1000 / 64);

    SDL_AudioSpec want = {};
    want.freq = rate;
    want.format = AUDIO_U8;
    want.channels = (Uint8)channels;
    want.samples = (Uint16)(device->mixahead * frames);
    want.callback = waveout_fill;
    want.userdata = device;
    SDL_AudioSpec have = {};
    device->sdl_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device->sdl_device) {
        kova_log("Can't open waveOut\n");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    if (!mixer_allocate(device, frames, channels)) {
        kova_log("malloc() failed\n");
        waveout_release(device);
        return nullptr;
    }
    device->mixer.voice_budget = budget;
    device->mixer.rate = rate;
    device->fragment_bytes = frames * channels;
    device->fragment_used = device->fragment_bytes; // the first callback mixes at once
    SDL_PauseAudioDevice(device->sdl_device, 0);
    kova_log("Audio opened!\n");
    return device;
}

static void waveout_close(AudioDevice *device)
{
    if (!device || !device->sdl_device) {
        kova_log("Can't close audio, not open\n");
        return;
    }
    kova_log("Closing audio\n");
    int started = device->thread_started;
    SDL_CloseAudioDevice(device->sdl_device); // waits for the callback to end
    device->sdl_device = 0;
    if (started)
        kova_log("Audio thread end\n");
    waveout_release(device);
}

// Every voice operation of this driver holds the device lock, which the callback holds while
// it mixes.
static void waveout_lock(void)
{
    SDL_LockAudioDevice(kova_waveout_state.sdl_device);
}

static void waveout_unlock(void)
{
    SDL_UnlockAudioDevice(kova_waveout_state.sdl_device);
}

static AudioVoice *waveout_voice_new(AudioDevice *device, int32_t length, const uint8_t *data,
                                     int32_t rate)
{
    waveout_lock();
    AudioVoice *voice = mixer_voice_new(device, length, data, rate);
    waveout_unlock();
    return voice;
}

static AudioVoice *waveout_voice_clone(AudioVoice *voice)
{
    waveout_lock();
    AudioVoice *copy = kova_mixer_voice_clone(voice);
    waveout_unlock();
    return copy;
}

static void waveout_voice_free(AudioVoice *voice)
{
    waveout_lock();
    kova_mixer_voice_free(voice);
    waveout_unlock();
}

static int locked(int (*operation)(AudioVoice *), AudioVoice *voice)
{
    waveout_lock();
    int result = operation(voice);
    waveout_unlock();
    return result;
}

static int locked_value(int (*operation)(AudioVoice *, int32_t), AudioVoice *voice, int32_t value)
{
    waveout_lock();
    int result = operation(voice, value);
    waveout_unlock();
    return result;
}

static int waveout_voice_play(AudioVoice *voice)
{
    return locked(kova_mixer_voice_play, voice);
}

static int waveout_voice_stop(AudioVoice *voice)
{
    return locked(kova_mixer_voice_stop, voice);
}

static int32_t waveout_voice_position(AudioVoice *voice)
{
    return locked(kova_mixer_voice_position, voice);
}

static int waveout_voice_set_rate(AudioVoice *voice, int32_t rate)
{
    return locked_value(kova_mixer_voice_set_rate, voice, rate);
}

static int waveout_voice_set_volume(AudioVoice *voice, int32_t volume)
{
    return locked_value(kova_mixer_voice_set_volume, voice, volume);
}

static int waveout_voice_set_pan(AudioVoice *voice, int32_t pan)
{
    return locked_value(kova_mixer_voice_set_pan, voice, pan);
}

static int waveout_voice_set_loop(AudioVoice *voice, int32_t loop)
{
    return locked_value(kova_mixer_voice_set_loop, voice, loop);
}

static int waveout_voice_write(AudioVoice *voice, int32_t length, const uint8_t *data,
                               int32_t position)
{
    waveout_lock();
    int result = kova_mixer_voice_write(voice, length, data, position);
    waveout_unlock();
    return result;
}

static const AudioDriver waveout_driver = {
    waveout_open,           no_readback,
    waveout_close,          update_done,
    no_block,               waveout_voice_new,
    waveout_voice_clone,    waveout_voice_free,
    waveout_voice_play,     waveout_voice_stop,
    waveout_voice_set_rate, waveout_voice_set_volume,
    waveout_voice_set_pan,  waveout_voice_set_loop,
    waveout_voice_position, waveout_voice_write,
};

// Readback: stereo 8-bit blocks mixed on request, on the caller's thread, without a lock.

static AudioDevice *readback_open(PlatformWindow *window, int32_t rate, int32_t frames_per_block)
{
    (void)window;
    kova_log("Opening readback audio...\n");
    if (rate <= 0 || frames_per_block <= 0)
        return nullptr;
    AudioDevice *device = &s_readback;
    *device = AudioDevice{};
    if (!mixer_allocate(device, frames_per_block, 2)) {
        kova_log("Malloc failed\n");
        return nullptr;
    }
    device->mixer.voice_budget = voice_budget_option();
    device->mixer.rate = rate;
    kova_log("Audio opened!\n");
    return device;
}

static void readback_close(AudioDevice *device)
{
    free(device->block);
    *device = AudioDevice{};
}

static const uint8_t *readback_mix_block(AudioDevice *device)
{
    kova_mixer_mix_block(&device->mixer);
    return device->mixer.output;
}

static const AudioDriver readback_driver = {
    no_device,
    readback_open,
    readback_close,
    update_done,
    readback_mix_block,
    mixer_voice_new,
    kova_mixer_voice_clone,
    kova_mixer_voice_free,
    kova_mixer_voice_play,
    kova_mixer_voice_stop,
    kova_mixer_voice_set_rate,
    kova_mixer_voice_set_volume,
    kova_mixer_voice_set_pan,
    kova_mixer_voice_set_loop,
    kova_mixer_voice_position,
    kova_mixer_voice_write,
};

// The front end.

AudioDevice *kova_audio_open(PlatformWindow *window)
{
    if (kova_audio_driver)
        return nullptr;
    AudioDevice *device;
    if (kova_option_bool("dsnd", 1) && (device = dsound_driver.open(window))) {
        kova_audio_driver = &dsound_driver;
        return device;
    }
    if (kova_option_bool("waveout", 1) && (device = waveout_driver.open(window))) {
        kova_audio_driver = &waveout_driver;
        return device;
    }
    return nullptr;
}

AudioDevice *kova_audio_open_readback(PlatformWindow *window, int32_t rate, int32_t frames_per_block)
{
    if (kova_audio_driver)
        return nullptr;
    AudioDevice *device = readback_driver.open_readback(window, rate, frames_per_block);
    if (device)
        kova_audio_driver = &readback_driver;
    return device;
}

void kova_audio_close(AudioDevice *device)
{
    if (!kova_audio_driver || !device)
        return;
    kova_audio_driver->close(device);
    kova_audio_driver = nullptr;
}

int kova_audio_update(AudioDevice *device)
{
    return kova_audio_driver ? kova_audio_driver->update(device) : 1;
}

const uint8_t *kova_audio_mix_block(AudioDevice *device)
{
    return kova_audio_driver && device ? kova_audio_driver->mix_block(device) : nullptr;
}

AudioVoice *kova_voice_new(AudioDevice *device, int32_t length, const uint8_t *data, int32_t rate)
{
    return kova_audio_driver && device ? kova_audio_driver->voice_new(device, length, data, rate)
                                       : nullptr;
}

AudioVoice *kova_voice_clone(AudioVoice *voice)
{
    return kova_audio_driver && voice ? kova_audio_driver->voice_clone(voice) : nullptr;
}

void kova_voice_free(AudioVoice *voice)
{
    if (kova_audio_driver && voice)
        kova_audio_driver->voice_free(voice);
}

int kova_voice_play(AudioVoice *voice)
{
    return kova_audio_driver && voice ? kova_audio_driver->voice_play(voice) : 0;
}

int kova_voice_stop(AudioVoice *voice)
{
    return kova_audio_driver && voice ? kova_audio_driver->voice_stop(voice) : 0;
}

int kova_voice_set_rate(AudioVoice *voice, int32_t rate)
{
    return kova_audio_driver && voice ? kova_audio_driver->voice_set_rate(voice, rate) : 0;
}

int kova_voice_set_volume(AudioVoice *voice, int32_t volume)
{
    return kova_audio_driver && voice ? kova_audio_driver->voice_set_volume(voice, volume) : 0;
}

int kova_voice_set_pan(AudioVoice *voice, int32_t pan)
{
    return kova_audio_driver && voice ? kova_audio_driver->voice_set_pan(voice, pan) : 0;
}

int kova_voice_set_loop(AudioVoice *voice, int32_t loop)
{
    return kova_audio_driver && voice ? kova_audio_driver->voice_set_loop(voice, loop) : 0;
}

int32_t kova_voice_position(AudioVoice *voice)
{
    return kova_audio_driver && voice ? kova_audio_driver->voice_position(voice) : 0;
}

int kova_voice_write(AudioVoice *voice, int32_t length, const uint8_t *data, int32_t position)
{
    return kova_audio_driver && voice && data
               ? kova_audio_driver->voice_write(voice, length, data, position)
               : 0;
}
