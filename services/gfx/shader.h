// The five GLSL programs of the shader drawing path: building them, switching between them and
// the environment matrix of the two environment-mapped ones.
#pragma once

#include "services/gfx/gl_ext.h"

// A program by slot; SHADER_FIXED is the fixed-function pipeline.
enum ShaderSlot {
    SHADER_FIXED = 0,
    SHADER_LIT = 1,           // "lit"
    SHADER_ENV = 2,           // "env"
    SHADER_NORM_LIT = 3,      // "norm_lit"
    SHADER_NORM_ENV = 4,      // "norm_env"
    SHADER_NORM_SPEC_LIT = 5, // "norm_spec_lit"
    SHADER_SLOT_COUNT = 6,
};

extern int shader_current;      // the slot of the last switch, SHADER_FIXED at first
extern int shader_change_count; // switches since the scene last zeroed it

// Builds all five programs: 1, or 0 with every program deleted again (the caller then turns the
// shader path off). Needs both shader flags.
int shader_init_programs(void);

// Compiles and links one program called name, storing the handles made; 1 / 0. A failure
// deletes every slot's objects, logging the driver's info log; so does any non-empty log.
int shader_build_program(GLhandleARB *program_out, GLhandleARB *vertex_out,
                         GLhandleARB *fragment_out, const char *vertex_source,
                         const char *fragment_source, const char *name);

// Compiles and links a program of the fragment stage alone, so its vertices go through the
// fixed-function path, logging the driver's info logs as above; 0 when it fails. No slot is
// touched.
GLhandleARB shader_build_fragment_program(const char *fragment_source, const char *name);

// Makes a slot current; the current slot or one out of range changes nothing.
void shader_use(int slot);

// "envmat" of "env" and "norm_env" from nine floats in column order; ends on SHADER_FIXED.
void shader_set_env_matrix(const float *m);

GLhandleARB shader_program_handle(int slot); // 0 outside 1..5
void shader_delete_all(void);
