// Engine sound: a pulse per firing, shaped by a short waveform and fed through a comb of 16
// delayed reflections that stands for the exhaust pipe.
//
// Each rider's voice loops over a 32768-byte sample that this module keeps rewriting about 0.1 s
// ahead of the play position, so the sound follows the engine with that much delay. The signal
// is synthesised at 44100 Hz into a float ring of the same length, indexed like the voice: a tap
// at ring offset 32768 - delay reads the signal written delay samples earlier. The voice's
// playback rate carries the Doppler shift, its volume the distance and its pan the side.
//
// A ".pipeinfo" file retunes the pipe: text lines, "#" starting a comment, each line
// "pipe length spread gain first last" (feet, feet, a factor, tap numbers) setting those taps as
// pipe_set_taps does, missing fields at the end taking the four-stroke defaults. A file that
// opens silences every tap first, so it describes the whole pipe.
#include "bike/engine_sound.h"

#include "bike/bike_controls.h"
#include "bike/bike_engine.h"
#include "platform/kova.h"
#include "services/files/file_layer.h"
#include "services/util/memory.h"
#include "services/util/rng.h"

#include <math.h>
#include <ode/ode.h>
#include <stdio.h>
#include <string.h>

EngineSound engine_sounds[MAX_RIDERS];

static const int32_t AHEAD = ENGINE_SOUND_RATE / 10;       // samples kept ahead of the voice
static const int32_t MOST_PER_UPDATE = 2 * AHEAD;          // synthesised per update at most
static const int32_t FIRST_WRITE = ENGINE_SOUND_RATE / 4;  // write position of a new sound
static const int32_t PHASE_ONE = 1 << 24;                  // one pulse of the phase
static const float PIPE_LINE_DEFAULTS[3] = {5.0f, 0.9182072f, -0.85f}; // length, spread, gain

// Built with the default pipes by the first engine_sound_create, kept for the run.
static float s_four_stroke_wave[PIPE_WAVEFORM_SIZE];
static float s_two_stroke_wave[PIPE_WAVEFORM_SIZE];
static PipeInfo s_four_stroke_pipe, s_two_stroke_pipe;
static int s_defaults_ready;

static const float s_origin[3] = {0, 0, 0};
static const float s_facing[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
static const float *s_listener_position = s_origin; // set by the shell at start-up
static const float *s_listener_orientation = s_facing;
static const float *s_listener_velocity = s_origin;

static int32_t ring_mod(int64_t i)
{
    int32_t r = (int32_t)(i % ENGINE_SOUND_RING);
    return r < 0 ? r + ENGINE_SOUND_RING : r;
}

static float clampf(float v, float low, float high)
{
    return v < low ? low : v > high ? high : v;
}

void engine_sound_set_listener(const float *position, const float *orientation,
                               const float *velocity)
{
    s_listener_position = position ? position : s_origin;
    s_listener_orientation = orientation ? orientation : s_facing;
    s_listener_velocity = velocity ? velocity : s_origin;
}

void pipe_set_taps(PipeInfo *pipe, float length, float spread, float gain, int first, int last)
{
    if (!isfinite(length) || !isfinite(spread) || !isfinite(gain))
        return;
    int f = first < 0 ? 0 : first > PIPE_TAPS - 1 ? PIPE_TAPS - 1 : first;
    int e = last < f ? f : last > PIPE_TAPS - 1 ? PIPE_TAPS - 1 : last;
    double m = spread < length ? spread : length;
    int n = e - f;
    for (int k = 0; k <= n; k++) {
        double reach = length;
        if (n > 0)
            reach -= m * (k + (double)k * k / ((double)n * n)) / (n + 1);
        // The time to the pipe's end and back; a delay outside the ring would read past it.
        double delay = trunc(2.0 * ENGINE_SOUND_RATE * reach / SPEED_OF_SOUND);
        delay = delay < 0 ? 0 : delay > (double)(ENGINE_SOUND_RING - 1) ? (double)(ENGINE_SOUND_RING - 1) : delay;
        pipe->tap_position[f + k] = ENGINE_SOUND_RING - (int32_t)delay;
        pipe->tap_gain[f + k] = n > 0 ? gain / (float)(n + 1) : gain;
    }
}

static void build_defaults(void)
{
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < PIPE_WAVEFORM_SIZE; i++) {
        double x = i / 1023.0;
        double four = (fabs(sin(3 * pi * x + 0.5246)) - 0.5) * 0.5;
        double two = 0;
        if (x < 0.25) {
            four += sin(16 * pi * x) * (1 - 4 * x);
            two = sin(8 * pi * x) * (1 - 4 * x);
        }
        s_four_stroke_wave[i] = (float)four;
        s_two_stroke_wave[i] = (float)two;
    }
    s_four_stroke_pipe = PipeInfo{s_four_stroke_wave, 0.5f, {-2.5f, 2.5f}, {0.5f, 1.0f}, {}, {}};
    pipe_set_taps(&s_four_stroke_pipe, 5.0f, 0.9182072f, -0.85f, 0, 15);
    s_two_stroke_pipe = PipeInfo{s_two_stroke_wave, 1.0f, {-3.5f, 3.5f}, {0.75f, 1.0f}, {}, {}};
    pipe_set_taps(&s_two_stroke_pipe, 1.75f, 0.3f, -0.75f, 0, 15);
    s_defaults_ready = 1;
}

// Applies one line of a ".pipeinfo" file; lines that are not a pipe line are ignored.
static void pipe_apply_line(PipeInfo *pipe, char *line)
{
    char *comment = strchr(line, '#');
    if (comment)
        *comment = '\0';
    float v[3] = {PIPE_LINE_DEFAULTS[0], PIPE_LINE_DEFAULTS[1], PIPE_LINE_DEFAULTS[2]};
    int first = 0, last = PIPE_TAPS - 1;
    if (sscanf(line, "pipe %f %f %f %d %d", &v[0], &v[1], &v[2], &first, &last) >= 1)
        pipe_set_taps(pipe, v[0], v[1], v[2], first, last);
}

// The first ".pipeinfo" that opens: the skin's name with ".pipeinfo" for its extension, then
// cut back at each "-" of its file part in turn, then the engine type's default file.
static Stream *pipe_open(const char *skin, int two_stroke)
{
    char name[1100];
    if (skin && strlen(skin) < sizeof name - 16) {
        strcpy(name, skin);
        char *file_part = strrchr(name, '/');
        file_part = file_part ? file_part + 1 : name;
        char *cut = strrchr(file_part, '.');
        while (cut) {
            strcpy(cut, ".pipeinfo");
            Stream *in = file_open(name, "r");
            if (in)
                return in;
            *cut = '\0';
            cut = strrchr(file_part, '-');
        }
    }
    return file_open(two_stroke ? "@default125.pipeinfo" : "@default250f.pipeinfo", "r");
}

void pipe_load(PipeInfo *pipe, const char *skin, int two_stroke)
{
    if (!s_defaults_ready)
        build_defaults();
    *pipe = two_stroke ? s_two_stroke_pipe : s_four_stroke_pipe;
    Stream *in = pipe_open(skin, two_stroke);
    if (!in)
        return;
    pipe_read(pipe, in);
    file_close(in);
}

void pipe_read(PipeInfo *pipe, Stream *in)
{
    pipe_set_taps(pipe, 1, 1, 0, 0, PIPE_TAPS - 1);
    char line[1024];
    while (file_gets(in, line, sizeof line))
        pipe_apply_line(pipe, line);
}

void engine_sound_create(EngineSound *sound, Bike *bike, const char *skin)
{
    engine_sound_free(sound);
    if (audio_device) {
        static uint8_t silence[ENGINE_SOUND_RING];
        memset(silence, 128, sizeof silence);
        sound->voice = kova_voice_new(audio_device, ENGINE_SOUND_RING, silence, 0);
        kova_voice_set_loop(sound->voice, 1);
        kova_voice_set_volume(sound->voice, 0);
        kova_voice_play(sound->voice);
    }
    memset(sound->ring, 0, sizeof sound->ring);
    sound->pulse_amplitude = 0;
    sound->pulse_rate = 10;
    sound->volume = 1;
    sound->write_pos = FIRST_WRITE;
    sound->phase = 0;
    sound->misfire = 0;
    pipe_load(&sound->pipe, skin ? skin : bike_skin(bike), bike_is_two_stroke(bike));
}

void engine_sound_free(EngineSound *sound)
{
    if (sound->voice)
        kova_voice_free(sound->voice);
    sound->voice = nullptr;
}

void engine_sound_set_volume(EngineSound *sound, float volume)
{
    sound->volume = volume;
}

static int32_t phase_step(float pulse_rate)
{
    return (int32_t)rint(pulse_rate / (float)ENGINE_SOUND_RATE * (float)PHASE_ONE);
}

// Synthesises n samples from write_pos on and writes them to the voice.
static void synthesise(Bike *bike, EngineSound *sound, int32_t n)
{
    PipeInfo *pipe = &sound->pipe;
    float rpm = bike_engine_rpm(bike);
    float torque = bike_engine_torque(bike);
    float throttle = bike_throttle(bike);
    float target = pipe->amplitude[0] + (pipe->amplitude[1] - pipe->amplitude[0]) * throttle;
    int32_t step = phase_step(sound->pulse_rate);
    int32_t start = sound->write_pos;
    for (int32_t k = 0; k < n; k++) {
        int32_t i = sound->write_pos;
        float s = 0;
        // Tap positions lie in 1..32768, so the sum is never negative and the mask is the modulo.
        for (int j = 0; j < PIPE_TAPS; j++)
            s += pipe->tap_gain[j] * sound->ring[(pipe->tap_position[j] + i) & (ENGINE_SOUND_RING - 1)];
        float cap = sound->misfire ? 0.25f : 1.0f;
        float amplitude = sound->pulse_amplitude < cap ? sound->pulse_amplitude : cap;
        s += amplitude * pipe->waveform[(sound->phase >> 14) % PIPE_WAVEFORM_SIZE];
        sound->ring[i] = isnan(s) ? 0 : clampf(s, -16, 16); // huge gains can meet as inf - inf
        sound->phase += step;
        if (sound->phase > PHASE_ONE - 1) {
            sound->phase -= PHASE_ONE;
            sound->pulse_amplitude = target;
            float range = pipe->misfire_torque[1] - pipe->misfire_torque[0];
            float e = clampf((torque - pipe->misfire_torque[0]) / range, 0, 1);
            sound->misfire = e < (float)rand15() / (float)RAND15_MAX;
            float rate = rpm * (32 + (float)rand15() / (float)RAND15_MAX) / 32 * pipe->pulses_per_rev / 60;
            // At most a pulse a sample, so that the phase step stays in range.
            sound->pulse_rate = isfinite(rate) ? clampf(rate, 20, ENGINE_SOUND_RATE) : 20;
            step = phase_step(sound->pulse_rate);
        }
        sound->write_pos = ring_mod(i + 1);
    }
    uint8_t bytes[MOST_PER_UPDATE];
    for (int32_t k = 0; k < n; k++) {
        float v = rintf(sound->ring[ring_mod(start + k)] * 127 + 127);
        bytes[k] = (uint8_t)clampf(v, 0, 255);
    }
    kova_voice_write(sound->voice, n, bytes, ring_mod(sound->write_pos - n));
}

SoundPlacement engine_sound_place(const float *source, const float *velocity, float loudness)
{
    const float *listener = s_listener_position;
    const float *heard_velocity = s_listener_velocity;
    const float *o = s_listener_orientation;
    float d[3], u[3] = {0, 0, 0};
    for (int i = 0; i < 3; i++)
        d[i] = listener[i] - source[i];
    float d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    float distance = sqrtf(d2);
    float factor = 1;
    if (d2 >= 1.0f / 1024) {
        for (int i = 0; i < 3; i++)
            u[i] = d[i] / distance;
        float S = 1 - (velocity[0] * u[0] + velocity[1] * u[1] + velocity[2] * u[2]) / SPEED_OF_SOUND;
        float G = 1 - (heard_velocity[0] * u[0] + heard_velocity[1] * u[1] + heard_velocity[2] * u[2]) /
                          SPEED_OF_SOUND;
        factor = 8 * S >= G ? G / S : 0.125f;
    }
    SoundPlacement out;
    float rate = ENGINE_SOUND_RATE * factor;
    out.rate = isfinite(rate) ? (int32_t)clampf(rate, 100, 1000000) : ENGINE_SOUND_RATE;
    float falloff = 1 + (distance - 1) / 48;
    float volume = 32767 * loudness / (falloff > 1 ? falloff : 1);
    out.volume = isfinite(volume) ? (int32_t)clampf(volume, 0, 32767) : 0;
    float side = u[0] * o[0] + u[1] * o[3] + u[2] * o[6];
    out.pan = isfinite(side) ? (int32_t)(-side * 32767) : 0;
    return out;
}

void engine_sound_update(Bike *bike, EngineSound *sound, float gain)
{
    int32_t n = ring_mod((int64_t)kova_voice_position(sound->voice) + AHEAD - sound->write_pos);
    if (n > MOST_PER_UPDATE)
        n = MOST_PER_UPDATE;
    if (n > 0)
        synthesise(bike, sound, n);

    dBodyID frame = bike_frame_body(bike);
    const dReal *p = dBodyGetPosition(frame);
    const dReal *v = dBodyGetLinearVel(frame);
    float source[3], velocity[3];
    for (int i = 0; i < 3; i++) {
        source[i] = (float)p[i];
        velocity[i] = (float)v[i];
    }
    SoundPlacement place = engine_sound_place(source, velocity, gain * sound->volume);
    kova_voice_set_rate(sound->voice, place.rate);
    kova_voice_set_volume(sound->voice, place.volume);
    kova_voice_set_pan(sound->voice, place.pan);
}
