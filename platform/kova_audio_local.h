// What the audio drivers and the software mixer share; nothing outside platform/ includes it.
#pragma once

#include "platform/kova.h"

// 8-bit unsigned mono bytes (128 = silence), shared by a voice and its clones and freed with
// the last of them. Never empty: a sample of no bytes is refused at creation.
struct AudioSample {
    int32_t references;
    int32_t length; // bytes
    uint8_t *bytes;
};

// Integer-only mixing of one block of frames at a time. The accumulators and the output
// block belong to the driver that made the mixer.
struct AudioMixer {
    uint8_t *output;  // frames x channels bytes (twice that with 16-bit output)
    int32_t *left;    // one accumulator per frame
    int32_t *right;   // null for a mono mixer
    int32_t voice_budget; // voice sides mixed audibly per block, loudest first
    int32_t stereo;
    int32_t rate;     // Hz
    int32_t frames_per_block;
    int32_t sixteen_bit; // never set by this library's drivers
};

// A voice's place in one gain list, with its own read position into the sample.
struct MixerSide {
    AudioVoice *voice;
    MixerSide *next;
    MixerSide *previous; // null at the head of its list
    int32_t position;    // read position in bytes from the start of the sample
    uint32_t fraction;   // between two bytes, in units of 2^-32 byte
    uint8_t gain;        // wanted, 0..31
    uint8_t active_gain; // used for the last mixed frames
};

// Voice flags.
static const uint8_t MIXER_LOOP = 1;
static const uint8_t MIXER_PLAYING = 2; // filed in the gain lists
static const uint8_t MIXER_STEREO = 4;
static const uint8_t MIXER_RESTART = 8;
static const uint8_t MIXER_FINISHED = 16; // stopped: fades out at its next crossing
// Reached the end of its data in the block being mixed. Kept apart from a stop so that the
// voice's other side still mixes its share of that block.
static const uint8_t MIXER_ENDED = 32;

struct AudioVoice {
    MixerSide left;
    MixerSide right; // filed only for a stereo voice
    int32_t base_rate;     // the mixer's rate
    int32_t playback_rate; // equal to base_rate plays the sample unchanged
    int32_t volume;        // 0..0x7fff
    int32_t pan;           // -0x8000..0x7fff
    uint8_t flags;
    AudioSample *sample;
};

// The mixer has no lock of its own: the SDL driver holds its device lock around every call,
// the readback driver runs on one thread. Results as the public kova_voice_* operations.
AudioVoice *kova_mixer_voice_new(AudioMixer *mixer, int32_t length, const uint8_t *data,
                                 int32_t rate);
AudioVoice *kova_mixer_voice_clone(AudioVoice *voice);
void kova_mixer_voice_free(AudioVoice *voice);
int kova_mixer_voice_play(AudioVoice *voice);
int kova_mixer_voice_stop(AudioVoice *voice);
int kova_mixer_voice_set_rate(AudioVoice *voice, int32_t rate);
int kova_mixer_voice_set_volume(AudioVoice *voice, int32_t volume);
int kova_mixer_voice_set_pan(AudioVoice *voice, int32_t pan);
int kova_mixer_voice_set_loop(AudioVoice *voice, int32_t loop);
int32_t kova_mixer_voice_position(AudioVoice *voice);
int kova_mixer_voice_write(AudioVoice *voice, int32_t length, const uint8_t *data,
                           int32_t position);
void kova_mixer_mix_block(AudioMixer *mixer);
