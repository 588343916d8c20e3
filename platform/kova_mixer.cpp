// The software mixer: voices mixed into 8-bit unsigned blocks with integer arithmetic only.
//
// Every playing voice has a left side, and a stereo voice a right side, each filed in one of 32
// gain lists per channel (gain 0..31, new entries at the head). A block is mixed loudest first:
// the lists are walked from gain 31 down, left and right entries taken in turn, and a fixed
// budget of audible sides is spent on the first ones; the rest only move their read positions,
// so quiet voices beyond the budget cost almost nothing.
//
// A sample is resampled to the mixer's rate once, at creation; playing it at another rate steps
// the read position by an integer plus a 32-bit fraction per frame. The last byte of a sample is
// never mixed: a voice reaches the end when only that byte is left.
//
// A side changes its gain, or restarts, only where the waveform crosses the middle (its top bit
// flips): until then it keeps mixing with the gain it had, so volume changes and restarts do not
// click. The right side follows the left side's position after each block.
#include "platform/kova_audio_local.h"
#include "platform/kova_test.h"

#include <stdlib.h>
#include <string.h>

static const int GAINS = 32;

static MixerSide *kova_mixer_lists[2][GAINS]; // [0] left, [1] right; emptied by the first new voice
static int8_t kova_mixer_gain_table[GAINS][256]; // row 0 stays silent
static int s_tables_ready; // set by the first new voice, kept for the run

static void build_tables(void)
{
    for (int g = 1; g < GAINS; g++) {
        int8_t *row = kova_mixer_gain_table[g];
        row[128] = 0;
        for (int j = 1; j <= 127; j++) {
            row[128 + j] = (int8_t)((j - 1) * g / 32);
            row[128 - j] = (int8_t)-((j - 1) * g / 32);
        }
        row[0] = (int8_t)-(127 * g / 32);
    }
    memset(kova_mixer_lists, 0, sizeof kova_mixer_lists);
    s_tables_ready = 1;
}

static void kova_mixer_list_insert(MixerSide **head, MixerSide *side)
{
    side->previous = nullptr;
    side->next = *head;
    if (*head)
        (*head)->previous = side;
    *head = side;
}

static void kova_mixer_list_remove(MixerSide **head, MixerSide *side)
{
    if (side->previous)
        side->previous->next = side->next;
    else if (*head == side)
        *head = side->next;
    if (side->next)
        side->next->previous = side->previous;
    side->next = side->previous = nullptr;
}

static void kova_mixer_voice_link(AudioVoice *voice)
{
    kova_mixer_list_insert(&kova_mixer_lists[0][voice->left.gain], &voice->left);
    if (voice->flags & MIXER_STEREO)
        kova_mixer_list_insert(&kova_mixer_lists[1][voice->right.gain], &voice->right);
}

static void kova_mixer_voice_unlink(AudioVoice *voice)
{
    kova_mixer_list_remove(&kova_mixer_lists[0][voice->left.gain], &voice->left);
    if (voice->flags & MIXER_STEREO)
        kova_mixer_list_remove(&kova_mixer_lists[1][voice->right.gain], &voice->right);
}

// Files a playing voice again under the gains its volume and pan give now.
static void update_gains(AudioVoice *voice)
{
    int playing = voice->flags & MIXER_PLAYING;
    if (playing)
        kova_mixer_voice_unlink(voice);
    voice->left.gain = (uint8_t)((0x7fff - voice->pan) * voice->volume >> 26);
    voice->right.gain = (uint8_t)(voice->volume * (voice->pan + 0x8000) >> 26);
    if (playing)
        kova_mixer_voice_link(voice);
}

AudioVoice *kova_mixer_voice_new(AudioMixer *mixer, int32_t length, const uint8_t *data,
                                 int32_t rate)
{
    if (!s_tables_ready)
        build_tables();
    if (length <= 0 || rate < 0 || !data)
        return nullptr;
    // 64-bit: a second of sound at the capture rate already overflows 32 bits here.
    int64_t resampled = rate ? (int64_t)length * mixer->rate / rate : length;
    if (resampled <= 0 || resampled > INT32_MAX)
        return nullptr;
    AudioSample *sample = (AudioSample *)malloc(sizeof(AudioSample));
    AudioVoice *voice = (AudioVoice *)calloc(1, sizeof(AudioVoice));
    uint8_t *bytes = (uint8_t *)malloc((size_t)resampled);
    if (!sample || !voice || !bytes) {
        free(sample);
        free(voice);
        free(bytes);
        return nullptr;
    }
    sample->references = 1;
    sample->length = (int32_t)resampled;
    sample->bytes = bytes;
    for (int64_t k = 0; k < resampled; k++)
        bytes[k] = data[k * length / resampled];

    voice->left.voice = voice;
    voice->right.voice = voice;
    voice->sample = sample;
    voice->base_rate = voice->playback_rate = mixer->rate;
    voice->flags = mixer->stereo ? MIXER_STEREO : 0;
    voice->volume = 0x7fff;
    voice->pan = mixer->stereo ? 0 : -0x8000;
    update_gains(voice);
    return voice;
}

AudioVoice *kova_mixer_voice_clone(AudioVoice *voice)
{
    AudioVoice *copy = (AudioVoice *)malloc(sizeof(AudioVoice));
    if (!copy)
        return nullptr;
    *copy = *voice;
    copy->flags &= (uint8_t)~(MIXER_PLAYING | MIXER_RESTART | MIXER_FINISHED | MIXER_ENDED);
    MixerSide *sides[2] = {&copy->left, &copy->right};
    for (MixerSide *side : sides) {
        side->voice = copy;
        side->next = side->previous = nullptr;
        side->active_gain = 0;
    }
    copy->sample->references++;
    return copy;
}

void kova_mixer_voice_free(AudioVoice *voice)
{
    if (!voice)
        return;
    if (voice->flags & MIXER_PLAYING)
        kova_mixer_voice_unlink(voice);
    if (--voice->sample->references <= 0) {
        free(voice->sample->bytes);
        free(voice->sample);
    }
    free(voice);
}

int kova_mixer_voice_play(AudioVoice *voice)
{
    voice->flags = (uint8_t)((voice->flags | MIXER_RESTART) & ~MIXER_FINISHED);
    if (!(voice->flags & MIXER_PLAYING)) {
        kova_mixer_voice_link(voice);
        voice->flags |= MIXER_PLAYING;
    }
    return 1;
}

int kova_mixer_voice_stop(AudioVoice *voice)
{
    voice->flags |= MIXER_FINISHED;
    return 1;
}

int kova_mixer_voice_set_rate(AudioVoice *voice, int32_t rate)
{
    voice->playback_rate = rate > 0 ? rate : 1;
    return 1;
}

int kova_mixer_voice_set_volume(AudioVoice *voice, int32_t volume)
{
    voice->volume = volume < 0 ? 0 : volume > 0x7fff ? 0x7fff : volume;
    update_gains(voice);
    return 1;
}

int kova_mixer_voice_set_pan(AudioVoice *voice, int32_t pan)
{
    pan = pan < -0x8000 ? -0x8000 : pan > 0x7fff ? 0x7fff : pan;
    voice->pan = (voice->flags & MIXER_STEREO) ? pan : -0x8000;
    update_gains(voice);
    return 1;
}

int kova_mixer_voice_set_loop(AudioVoice *voice, int32_t loop)
{
    if (loop)
        voice->flags |= MIXER_LOOP;
    else
        voice->flags &= (uint8_t)~MIXER_LOOP;
    return 1;
}

int32_t kova_mixer_voice_position(AudioVoice *voice)
{
    if ((voice->flags & (MIXER_PLAYING | MIXER_RESTART)) != MIXER_PLAYING)
        return 0;
    return voice->left.position;
}

int kova_ring_write(uint8_t *ring, int32_t ring_length, const uint8_t *data, int32_t length,
                    int32_t position)
{
    if (length < 0 || ring_length <= 0)
        return 0;
    if (length > ring_length) {
        int64_t skip = length - ring_length;
        data += skip;
        position = (int32_t)(((int64_t)position + skip) % ring_length);
        length = ring_length;
    }
    int32_t at = position % ring_length;
    if (at < 0)
        at += ring_length;
    int32_t first = ring_length - at < length ? ring_length - at : length;
    memcpy(ring + at, data, (size_t)first);
    memcpy(ring, data + first, (size_t)(length - first));
    return 1;
}

int kova_mixer_voice_write(AudioVoice *voice, int32_t length, const uint8_t *data,
                           int32_t position)
{
    kova_ring_write(voice->sample->bytes, voice->sample->length, data, length, position);
    return 1;
}

// The end of the data was reached: a looping voice goes on from the start, any other ends
// with this block. 1 when it ended.
static int reach_end(MixerSide *side)
{
    side->position = 0;
    side->fraction = 0;
    if (side->voice->flags & MIXER_LOOP)
        return 0;
    side->voice->flags |= MIXER_ENDED;
    return 1;
}

// Mixes (or, when not audible, only advances) one side over the block into acc.
static void kova_mixer_mix_entry(MixerSide *side, int32_t *acc, int32_t frames, int audible)
{
    AudioVoice *voice = side->voice;
    const uint8_t *data = voice->sample->bytes;
    const int32_t length = voice->sample->length;
    const int32_t base = voice->base_rate;
    const int32_t rate = voice->playback_rate;
    const int32_t step = rate / base;
    const uint32_t fraction_step = (uint32_t)(rate % base) * (uint32_t)(0x80000000u / (uint32_t)base) * 2u;
    int target = audible && !(voice->flags & MIXER_FINISHED) ? side->gain : 0;
    int32_t f = 0;
    int ended = 0;

    if (side->active_gain != 0 && (target != side->active_gain || (voice->flags & MIXER_RESTART))) {
        // Keep the old gain up to the next middle crossing, stepping with a 31-bit fraction.
        const int8_t *row = kova_mixer_gain_table[side->active_gain];
        int32_t pos = side->position;
        uint32_t fraction = side->fraction >> 1;
        const uint32_t half_step = fraction_step >> 1;
        const int top = pos < length ? data[pos] & 0x80 : 0;
        while (f < frames && pos < length && (data[pos] & 0x80) == top) {
            acc[f++] += row[data[pos]];
            fraction += half_step;
            pos += step + (int32_t)(fraction >> 31);
            fraction &= 0x7fffffffu;
        }
        side->position = pos;
        side->fraction = fraction << 1;
        if (pos >= length && !(voice->flags & MIXER_RESTART))
            ended = reach_end(side);
    }
    side->active_gain = (uint8_t)target;
    if (voice->flags & MIXER_RESTART) {
        side->position = 0;
        side->fraction = 0;
    }
    if ((voice->flags & MIXER_FINISHED) || ended || f >= frames)
        return;

    if (target == 0) {
        int64_t pos = side->position + (int64_t)(frames - f) * rate / base;
        side->fraction = 0;
        if (pos < length)
            side->position = (int32_t)pos;
        else if (voice->flags & MIXER_LOOP)
            side->position = (int32_t)(pos % length);
        else
            reach_end(side);
        return;
    }

    const int8_t *row = kova_mixer_gain_table[target];
    int32_t pos = side->position;
    uint32_t fraction = side->fraction;
    int progressed = 1; // a wrap that mixed nothing since the last one would never end
    while (f < frames) {
        int64_t fit = pos < length ? (int64_t)(length - pos - 1) * base / rate : 0;
        int32_t n = fit < frames - f ? (int32_t)fit : frames - f;
        for (int32_t k = 0; k < n && pos < length; k++) {
            acc[f++] += row[data[pos]];
            uint32_t before = fraction;
            fraction += fraction_step;
            pos += step + (fraction < before ? 1 : 0);
        }
        if (f >= frames)
            break;
        // The end of the data came within the block.
        if (!(voice->flags & MIXER_LOOP)) {
            reach_end(side);
            return;
        }
        if (n == 0 && !progressed)
            break;
        progressed = n > 0;
        pos = 0;
    }
    side->position = pos < length ? pos : 0;
    side->fraction = fraction;
}

static uint8_t output_byte(int32_t v)
{
    return v < -127 ? 0 : v > 126 ? 255 : (uint8_t)(v + 128);
}

static int16_t output_word(int32_t v)
{
    return (int16_t)(v < -127 ? -127 * 256 : v > 127 ? 127 * 256 : v * 256);
}

void kova_mixer_mix_block(AudioMixer *mixer)
{
    const int32_t frames = mixer->frames_per_block;
    memset(mixer->left, 0, (size_t)frames * sizeof(int32_t));
    if (mixer->stereo)
        memset(mixer->right, 0, (size_t)frames * sizeof(int32_t));

    int32_t budget = mixer->voice_budget;
    for (int g = GAINS - 1; g >= 0; g--) {
        MixerSide *left = kova_mixer_lists[0][g];
        MixerSide *right = kova_mixer_lists[1][g];
        while (left || right) {
            // The next entry is read before mixing: a finished voice stays filed until the end.
            if (left) {
                MixerSide *next = left->next;
                int audible = budget > 0 && g >= 1;
                budget -= audible;
                kova_mixer_mix_entry(left, mixer->left, frames, audible);
                left = next;
            }
            if (right) {
                MixerSide *next = right->next;
                int audible = budget > 0 && g >= 1;
                budget -= audible;
                kova_mixer_mix_entry(right, mixer->right ? mixer->right : mixer->left, frames,
                                     audible);
                right = next;
            }
        }
    }

    // Every playing voice is on the left lists exactly once.
    for (int g = 0; g < GAINS; g++) {
        MixerSide *side = kova_mixer_lists[0][g];
        while (side) {
            MixerSide *next = side->next;
            AudioVoice *voice = side->voice;
            voice->right.position = voice->left.position;
            voice->right.fraction = voice->left.fraction;
            voice->flags &= (uint8_t)~MIXER_RESTART;
            if (voice->flags & MIXER_ENDED) // silent now: a replay needs no crossing
                voice->left.active_gain = voice->right.active_gain = 0;
            if (voice->flags & (MIXER_FINISHED | MIXER_ENDED)) {
                kova_mixer_voice_unlink(voice);
                voice->flags &= (uint8_t)~(MIXER_FINISHED | MIXER_ENDED | MIXER_PLAYING);
            }
            side = next;
        }
    }

    for (int32_t i = 0; i < frames; i++) {
        if (mixer->sixteen_bit) {
            int16_t *out = (int16_t *)mixer->output;
            if (mixer->stereo) {
                out[2 * i] = output_word(mixer->left[i]);
                out[2 * i + 1] = output_word(mixer->right[i]);
            } else {
                out[i] = output_word(mixer->left[i]);
            }
        } else if (mixer->stereo) {
            mixer->output[2 * i] = output_byte(mixer->left[i]);
            mixer->output[2 * i + 1] = output_byte(mixer->right[i]);
        } else {
            mixer->output[i] = output_byte(mixer->left[i]);
        }
    }
}
