// The ground textures as layers of one array texture.
//
// A software rasteriser pays for every texture switch: each new binding stores a whole copy of
// the texture state in the frame being built, and when textures bound long ago come back it
// may stop and render what it has before going on. The ground switches textures about a
// hundred times a frame (ring slots, blocks, and back again as the finer windows come and
// go). So each ring slot and block texture also lives on as one layer of an array texture, its
// levels copied exactly after every composition, and the mesh draws through a fragment
// program that samples the layer its vertices name. The vertex stage stays fixed-function and
// the array has the textures' size, levels, filters and wrapping, so positions, texture
// coordinates, the level chosen and the filtering are those of the single textures and the
// picture does not change.
//
// Layers: ring r slot k starts in layer 16r + k and follows its texture when the ring scrolls
// (the ring's texture names are permuted, the layers with them); block b is layer 96 + b. The
// array doubles the ground's texture memory, so it is made only within a budget.
#include "world/ground_array.h"

#include "platform/kova.h"
#include "services/gfx/gl_ext.h"
#include "services/gfx/shader.h"
#include "world/terrain.h"
#include "world/terrain_mesh.h"

#include <GL/gl.h>

int ground_array_enabled = 1;

static const int64_t array_budget = 48 << 20; // bytes, as the driver stores them
static const int32_t block_layer0 = TERRAIN_RINGS * TERRAIN_RING_SLOTS;

// RGB ground texels; the mesh's texture coordinates s, t and the layer as p. Fixed-function
// texturing divides s and t by the interpolated q, as this does, so the texels are the same.
// The fogged program repeats GL's exponential fog step for step: the factor 2^-(z x density x
// log2 e), clamped, blends the colour with the fog's, alpha kept; fog_scale is the product
// as GL takes it (from doubles, rounded once).
#define GROUND_FRAGMENT(declarations, body)                                                    \
    "#version 110\n"                                                                           \
    "#extension GL_EXT_texture_array : require\n"                                              \
    "uniform sampler2DArray ground;\n" declarations "void main()\n"                             \
    "{\n"                                                                                      \
    "    vec4 c = gl_TexCoord[0];\n"                                                           \
    "    vec4 colour = texture2DArray(ground, vec3(c.st * (1.0 / c.q), c.p));\n" body "}\n"
static const char *const ground_fragment_sources[2] = {
    GROUND_FRAGMENT("", "    gl_FragColor = colour;\n"),
    GROUND_FRAGMENT("uniform float fog_scale;\n",
                    "    float f = clamp(exp2(-(gl_FogFragCoord * fog_scale)), 0.0, 1.0);\n"
                    "    gl_FragColor = vec4(colour.rgb * f + gl_Fog.color.rgb * (1.0 - f),"
                    " colour.a);\n"),
};
static GLint s_fog_scale_location = -1; // in the fogged program; set with it

// Looked up with the array; null without it.
static PFNGLTEXIMAGE3DPROC s_tex_image_3d;
static PFNGLCOPYIMAGESUBDATAPROC s_copy_image_sub_data;
static PFNGLUNIFORM1FARBPROC s_uniform_1f;

static int32_t blocks_of(const Terrain *t)
{
    return terrain_blocks_side(t) * terrain_blocks_side(t);
}

static int calls_present(void)
{
    return gl_ext.use_program_object && gl_ext.delete_object && gl_ext.get_uniform_location;
}

static void copy_levels(const Terrain *t, TextureId texture, int32_t layer)
{
    if (!texture)
        return;
    for (int32_t level = 0, size = t->texture_size; size > 0; level++, size >>= 1)
        s_copy_image_sub_data(texture, GL_TEXTURE_2D, level, 0, 0, 0, t->ground_array,
                              GL_TEXTURE_2D_ARRAY_EXT, level, 0, 0, layer, size, size, 1);
}

void ground_array_create(Terrain *t)
{
    for (int r = 0; r < TERRAIN_RINGS; r++)
        for (int k = 0; k < TERRAIN_RING_SLOTS; k++)
            t->ring_layers[r][k] = r * TERRAIN_RING_SLOTS + k;
    int32_t size = t->texture_size;
    if (!t->framebuffer || !t->block_textures || !kova_gl_context_current() || !calls_present() ||
        !gl_has_fragment_shader || size <= 0 || (size & (size - 1)) != 0 ||
        !gl_ext_has(gl_extensions, "GL_EXT_texture_array") ||
        !gl_ext_has(gl_extensions, "GL_ARB_copy_image"))
        return;
    s_tex_image_3d = (PFNGLTEXIMAGE3DPROC)kova_gl_proc_address("glTexImage3D");
    s_copy_image_sub_data = (PFNGLCOPYIMAGESUBDATAPROC)kova_gl_proc_address("glCopyImageSubData");
    s_uniform_1f = (PFNGLUNIFORM1FARBPROC)kova_gl_proc_address("glUniform1fARB");
    int32_t layers = block_layer0 + blocks_of(t);
    GLint most = 0;
    glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS_EXT, &most);
    if (!s_tex_image_3d || !s_copy_image_sub_data || !s_uniform_1f || layers > most ||
        (int64_t)layers * size * size * 16 / 3 > array_budget)
        return;
    gl_ext_clear_errors();

    GLuint array = 0;
    glGenTextures(1, &array);
    glBindTexture(GL_TEXTURE_2D_ARRAY_EXT, array);
    // As the single textures: clamped to their edges, linear within a level, nearest level.
    glTexParameteri(GL_TEXTURE_2D_ARRAY_EXT, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY_EXT, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY_EXT, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D_ARRAY_EXT, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Internal format 3, as the single textures are made, so the copies match exactly.
    for (int32_t level = 0, s = size; s > 0; level++, s >>= 1)
        s_tex_image_3d(GL_TEXTURE_2D_ARRAY_EXT, level, 3, s, s, layers, 0, GL_RGB,
                       GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D_ARRAY_EXT, 0);
    t->ground_array = array;
    for (int r = 0; r < TERRAIN_RINGS; r++)
        for (int k = 0; k < TERRAIN_RING_SLOTS; k++)
            copy_levels(t, t->ring_textures[r][k], t->ring_layers[r][k]);
    for (int32_t b = 0; b < blocks_of(t); b++)
        copy_levels(t, t->block_textures[b], block_layer0 + b);
    int built = glGetError() == GL_NO_ERROR;
    for (int k = 0; k < 2 && built; k++)
        built = (t->ground_programs[k] = shader_build_fragment_program(
                     ground_fragment_sources[k], "ground array")) != 0;
    if (built)
        s_fog_scale_location = gl_ext.get_uniform_location(t->ground_programs[1], "fog_scale");
    if (!built || s_fog_scale_location == -1 || glGetError() != GL_NO_ERROR) {
        kova_log("Ground array texture unavailable; binding ground textures one by one\n");
        ground_array_delete(t);
    }
}

void ground_array_delete(Terrain *t)
{
    if (kova_gl_context_current()) {
        if (t->ground_array) {
            GLuint array = t->ground_array;
            glDeleteTextures(1, &array);
        }
        for (uint32_t program : t->ground_programs)
            if (program && gl_ext.delete_object)
                gl_ext.delete_object(program);
    }
    t->ground_array = 0;
    t->ground_programs[0] = t->ground_programs[1] = 0;
}

void ground_array_update(Terrain *t, TextureId texture)
{
    if (!t->ground_array || !texture)
        return;
    for (int r = 0; r < TERRAIN_RINGS; r++)
        for (int k = 0; k < TERRAIN_RING_SLOTS; k++)
            if (t->ring_textures[r][k] == texture) {
                copy_levels(t, texture, t->ring_layers[r][k]);
                return;
            }
    for (int32_t b = 0; b < blocks_of(t); b++)
        if (t->block_textures[b] == texture) {
            copy_levels(t, texture, block_layer0 + b);
            return;
        }
}

int32_t ground_array_layer(const Terrain *t, int ring, int32_t slot_or_block)
{
    if (ring < TERRAIN_RINGS)
        return t->ring_layers[ring][slot_or_block];
    return block_layer0 + slot_or_block;
}

int ground_array_begin(Terrain *t)
{
    if (!ground_array_enabled || !t->ground_array || !t->ground_programs[0])
        return 0;
    GLhandleARB program = t->ground_programs[0];
    if (glIsEnabled(GL_FOG)) {
        // Exponential fog over the eye's depth is what the scene sets; other fog stays with GL.
        GLint mode = 0, source = 0;
        glGetIntegerv(GL_FOG_MODE, &mode);
        glGetIntegerv(GL_FOG_COORD_SRC, &source);
        if (mode != GL_EXP || source != GL_FRAGMENT_DEPTH)
            return 0;
        program = t->ground_programs[1];
    }
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBindTexture(GL_TEXTURE_2D_ARRAY_EXT, t->ground_array);
    gl_ext.use_program_object(program);
    if (program == t->ground_programs[1]) {
        GLfloat density = 0;
        glGetFloatv(GL_FOG_DENSITY, &density);
        s_uniform_1f(s_fog_scale_location, (GLfloat)((double)density * 1.4426950408889634));
    }
    return 1;
}

void ground_array_end(void)
{
    glBindTexture(GL_TEXTURE_2D_ARRAY_EXT, 0);
    gl_ext.use_program_object(shader_program_handle(shader_current));
}
