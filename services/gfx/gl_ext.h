// What the GL driver offers: its strings, the capability flags the drawing code chooses its path
// by, the texture-unit count, and the extension entry points looked up by name.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

enum {
    GL_EXT_PROC_COUNT = 136,
};

// Set by gl_ext_init; "NULL" for a string the driver does not give (or before it runs).
extern const char *gl_vendor;
extern const char *gl_renderer;
extern const char *gl_version;
extern const char *gl_extensions;

// 0 or 1, each from its extension name in the driver's list. Start-up clears some of them when
// a setting switches the feature off; nothing else writes them.
extern int gl_has_generate_mipmap;    // "GL_SGIS_generate_mipmap"
extern int gl_has_framebuffer_object; // "GL_EXT_framebuffer_object"
extern int gl_has_multitexture;       // "GL_ARB_multitexture"
extern int gl_has_fragment_shader;    // "GL_ARB_fragment_shader": the shader drawing path
extern int gl_has_vertex_shader;      // "GL_ARB_vertex_shader"
extern int gl_texture_units;          // 1 without multitexture

// Every entry point of the four extensions, by the names in gl_ext_proc_names. Slots may hold
// addresses the driver does not implement; the flags above decide what may be called.
extern void (*gl_ext_procs[GL_EXT_PROC_COUNT])(void);
extern const char *const gl_ext_proc_names[GL_EXT_PROC_COUNT];

// The entry points the game calls, typed, taken from the slots.
struct GlExtCalls {
    PFNGLACTIVETEXTUREARBPROC active_texture;
    PFNGLCLIENTACTIVETEXTUREARBPROC client_active_texture;
    PFNGLMULTITEXCOORD3FVARBPROC multi_tex_coord_3fv;
    PFNGLGENFRAMEBUFFERSEXTPROC gen_framebuffers;
    PFNGLBINDFRAMEBUFFEREXTPROC bind_framebuffer;
    PFNGLFRAMEBUFFERTEXTURE2DEXTPROC framebuffer_texture_2d;
    PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC check_framebuffer_status;
    PFNGLDELETEFRAMEBUFFERSEXTPROC delete_framebuffers;
    PFNGLGENERATEMIPMAPEXTPROC generate_mipmap;
    PFNGLCREATESHADEROBJECTARBPROC create_shader_object;
    PFNGLSHADERSOURCEARBPROC shader_source;
    PFNGLCOMPILESHADERARBPROC compile_shader;
    PFNGLCREATEPROGRAMOBJECTARBPROC create_program_object;
    PFNGLATTACHOBJECTARBPROC attach_object;
    PFNGLLINKPROGRAMARBPROC link_program;
    PFNGLUSEPROGRAMOBJECTARBPROC use_program_object;
    PFNGLGETOBJECTPARAMETERIVARBPROC get_object_parameter_iv;
    PFNGLGETINFOLOGARBPROC get_info_log;
    PFNGLDETACHOBJECTARBPROC detach_object;
    PFNGLDELETEOBJECTARBPROC delete_object;
    PFNGLGETUNIFORMLOCATIONARBPROC get_uniform_location;
    PFNGLUNIFORM1IARBPROC uniform_1i;
    PFNGLUNIFORMMATRIX3FVARBPROC uniform_matrix_3fv;
};
extern GlExtCalls gl_ext; // all null until gl_ext_init finds a context

// Reads the strings, flags, texture units and entry points; once, after the window's first
// frame. Without a current GL context everything stays "NULL", 0 and null.
void gl_ext_init(void);

// 1 when name occurs in list as a whole blank-separated word; a name holding a blank never does.
int gl_ext_has(const char *list, const char *name);

// Reads and drops the errors GL still holds (at most 64: a lost context may never run out), so
// that the next glGetError speaks of what follows.
void gl_ext_clear_errors(void);
