// The driver's strings and extensions, read once after the window gives its first frame.
//
// Entry points come from the platform's lookup by name. That lookup happily returns an address
// for a name the driver has never heard of (a stub of the loader), so a filled slot proves
// nothing: code reaches an extension only through its capability flag, which comes from the
// driver's own extension list.
#include "services/gfx/gl_ext.h"

#include "platform/kova.h"

#include <string.h>

// Gathers what the rest of the program may ask of the OpenGL driver into globals: its strings,
// capability flags, texture unit count and extension entry points. gl_ext_init puts every global
// back to its default and, when a context is current, reads the strings, tests the extension list
// with gl_ext_has for the flags, looks up each name of the table into gl_ext_procs, and last lets
// calls_take copy the wanted slots into the typed gl_ext. Before that call, or without a context,
// the strings read "NULL", the flags are 0, the unit count is 1 and the pointers are null.
static const char s_null_text[] = "NULL";

// These four are never null, so they can be printed or searched without a check. They point at the
// placeholder or at storage the driver owns, and must not be freed.
const char *gl_vendor = s_null_text;
const char *gl_renderer = s_null_text;
const char *gl_version = s_null_text;
const char *gl_extensions = s_null_text;

int gl_has_generate_mipmap;
int gl_has_framebuffer_object;
int gl_has_multitexture;
int gl_has_fragment_shader;
int gl_has_vertex_shader;
int gl_texture_units = 1;

// Slot i holds the address found for gl_ext_proc_names[i]. The type is a generic one, so a slot
// has to be cast to its real signature before it is called.
void (*gl_ext_procs[GL_EXT_PROC_COUNT])(void);
GlExtCalls gl_ext;

// ARB_multitexture (34), EXT_framebuffer_object (17), ARB_shader_objects (39) and
// ARB_vertex_shader (46), each in the order of its extension's list of new procedures.
const char *const gl_ext_proc_names[GL_EXT_PROC_COUNT] = {
    "glActiveTextureARB", "glClientActiveTextureARB",
    "glMultiTexCoord1dARB", "glMultiTexCoord1dvARB", "glMultiTexCoord1fARB", "glMultiTexCoord1fvARB",
    "glMultiTexCoord1iARB", "glMultiTexCoord1ivARB", "glMultiTexCoord1sARB", "glMultiTexCoord1svARB",
    "glMultiTexCoord2dARB", "glMultiTexCoord2dvARB", "glMultiTexCoord2fARB", "glMultiTexCoord2fvARB",
    "glMultiTexCoord2iARB", "glMultiTexCoord2ivARB", "glMultiTexCoord2sARB", "glMultiTexCoord2svARB",
    "glMultiTexCoord3dARB", "glMultiTexCoord3dvARB", "glMultiTexCoord3fARB", "glMultiTexCoord3fvARB",
    "glMultiTexCoord3iARB", "glMultiTexCoord3ivARB", "glMultiTexCoord3sARB", "glMultiTexCoord3svARB",
    "glMultiTexCoord4dARB", "glMultiTexCoord4dvARB", "glMultiTexCoord4fARB", "glMultiTexCoord4fvARB",
    "glMultiTexCoord4iARB", "glMultiTexCoord4ivARB", "glMultiTexCoord4sARB", "glMultiTexCoord4svARB",

    "glIsRenderbufferEXT", "glBindRenderbufferEXT", "glDeleteRenderbuffersEXT",
    "glGenRenderbuffersEXT", "glRenderbufferStorageEXT", "glGetRenderbufferParameterivEXT",
    "glIsFramebufferEXT", "glBindFramebufferEXT", "glDeleteFramebuffersEXT",
    "glGenFramebuffersEXT", "glCheckFramebufferStatusEXT", "glFramebufferTexture1DEXT",
    "glFramebufferTexture2DEXT", "glFramebufferTexture3DEXT", "glFramebufferRenderbufferEXT",
    "glGetFramebufferAttachmentParameterivEXT", "glGenerateMipmapEXT",

    "glDeleteObjectARB", "glGetHandleARB", "glDetachObjectARB", "glCreateShaderObjectARB",
    "glShaderSourceARB", "glCompileShaderARB", "glCreateProgramObjectARB", "glAttachObjectARB",
    "glLinkProgramARB", "glUseProgramObjectARB", "glValidateProgramARB",
    "glUniform1fARB", "glUniform2fARB", "glUniform3fARB", "glUniform4fARB",
    "glUniform1iARB", "glUniform2iARB", "glUniform3iARB", "glUniform4iARB",
    "glUniform1fvARB", "glUniform2fvARB", "glUniform3fvARB", "glUniform4fvARB",
    "glUniform1ivARB", "glUniform2ivARB", "glUniform3ivARB", "glUniform4ivARB",
    "glUniformMatrix2fvARB", "glUniformMatrix3fvARB", "glUniformMatrix4fvARB",
    "glGetObjectParameterfvARB", "glGetObjectParameterivARB", "glGetInfoLogARB",
    "glGetAttachedObjectsARB", "glGetUniformLocationARB", "glGetActiveUniformARB",
    "glGetUniformfvARB", "glGetUniformivARB", "glGetShaderSourceARB",

    "glVertexAttrib1fARB", "glVertexAttrib1sARB", "glVertexAttrib1dARB",
    "glVertexAttrib2fARB", "glVertexAttrib2sARB", "glVertexAttrib2dARB",
    "glVertexAttrib3fARB", "glVertexAttrib3sARB", "glVertexAttrib3dARB",
    "glVertexAttrib4fARB", "glVertexAttrib4sARB", "glVertexAttrib4dARB", "glVertexAttrib4NubARB",
    "glVertexAttrib1fvARB", "glVertexAttrib1svARB", "glVertexAttrib1dvARB",
    "glVertexAttrib2fvARB", "glVertexAttrib2svARB", "glVertexAttrib2dvARB",
    "glVertexAttrib3fvARB", "glVertexAttrib3svARB", "glVertexAttrib3dvARB",
    "glVertexAttrib4fvARB", "glVertexAttrib4svARB", "glVertexAttrib4dvARB",
    "glVertexAttrib4ivARB", "glVertexAttrib4bvARB", "glVertexAttrib4ubvARB",
    "glVertexAttrib4usvARB", "glVertexAttrib4uivARB",
    "glVertexAttrib4NbvARB", "glVertexAttrib4NsvARB", "glVertexAttrib4NivARB",
    "glVertexAttrib4NubvARB", "glVertexAttrib4NusvARB", "glVertexAttrib4NuivARB",
    "glVertexAttribPointerARB", "glEnableVertexAttribArrayARB", "glDisableVertexAttribArrayARB",
    "glBindAttribLocationARB", "glGetActiveAttribARB", "glGetAttribLocationARB",
    "glGetVertexAttribdvARB", "glGetVertexAttribfvARB", "glGetVertexAttribivARB",
    "glGetVertexAttribPointervARB",
};

// Matches whole words only, as one extension's name can begin another's. With "GL_EXT_texture3D
// GL_EXT_texture" and the name "GL_EXT_texture", the hit at 0 is followed by '3' and rejected; the
// search resumes at 14, hits at 17, finds the terminator after it and returns 1.
int gl_ext_has(const char *list, const char *name)
{
    size_t length = strlen(name);
    // An empty name would match everywhere without moving the loop on, and a name with a space
    // could match across two neighbouring entries. The list may be null, the name may not.
    if (!list || length == 0 || strchr(name, ' '))
        return 0;
    // Skipping the whole hit loses nothing: a valid start follows a space or opens the list, and
    // the name holds no space, so none lies inside the hit.
    for (const char *at = strstr(list, name); at; at = strstr(at + length, name)) {
        // The test for the list's start comes first, so that at[-1] is not read in front of the
        // string.
        int starts = at == list || at[-1] == ' ';
        int ends = at[length] == 0 || at[length] == ' ';
        if (starts && ends)
            return 1;
    }
    return 0;
}

void gl_ext_clear_errors(void)
{
    // glGetError gives back one recorded error at a time, hence the loop. The limit of 64 ends it
    // when errors keep coming, as can happen without a current context.
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; i++) {
    }
}

static const char *driver_string(GLenum which)
{
    // glGetString gives null on failure; the placeholder keeps the globals usable.
    const GLubyte *text = glGetString(which);
    return text ? (const char *)text : s_null_text;
}

// Searches by name, so calls_take does not depend on the table's order. A name that is not in the
// table gives null, just like one whose lookup failed.
static void (*slot_named(const char *name))(void)
{
    for (int i = 0; i < GL_EXT_PROC_COUNT; i++)
        if (strcmp(gl_ext_proc_names[i], name) == 0)
            return gl_ext_procs[i];
    return nullptr;
}

// The compiler cannot check the cast: type and name must belong to the same procedure, or the call
// goes out with the wrong signature.
#define GL_EXT_TAKE(member, type, name) gl_ext.member = (type)slot_named(name)

static void calls_take(void)
{
    GL_EXT_TAKE(active_texture, PFNGLACTIVETEXTUREARBPROC, "glActiveTextureARB");
    GL_EXT_TAKE(client_active_texture, PFNGLCLIENTACTIVETEXTUREARBPROC, "glClientActiveTextureARB");
    GL_EXT_TAKE(multi_tex_coord_3fv, PFNGLMULTITEXCOORD3FVARBPROC, "glMultiTexCoord3fvARB");
    GL_EXT_TAKE(gen_framebuffers, PFNGLGENFRAMEBUFFERSEXTPROC, "glGenFramebuffersEXT");
    GL_EXT_TAKE(bind_framebuffer, PFNGLBINDFRAMEBUFFEREXTPROC, "glBindFramebufferEXT");
    GL_EXT_TAKE(framebuffer_texture_2d, PFNGLFRAMEBUFFERTEXTURE2DEXTPROC, "glFramebufferTexture2DEXT");
    GL_EXT_TAKE(check_framebuffer_status, PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC,
                "glCheckFramebufferStatusEXT");
    GL_EXT_TAKE(delete_framebuffers, PFNGLDELETEFRAMEBUFFERSEXTPROC, "glDeleteFramebuffersEXT");
    // This procedure comes with EXT_framebuffer_object, so gl_has_framebuffer_object is its flag;
    // gl_has_generate_mipmap reports the separate SGIS extension.
    GL_EXT_TAKE(generate_mipmap, PFNGLGENERATEMIPMAPEXTPROC, "glGenerateMipmapEXT");
    GL_EXT_TAKE(create_shader_object, PFNGLCREATESHADEROBJECTARBPROC, "glCreateShaderObjectARB");
    GL_EXT_TAKE(shader_source, PFNGLSHADERSOURCEARBPROC, "glShaderSourceARB");
    GL_EXT_TAKE(compile_shader, PFNGLCOMPILESHADERARBPROC, "glCompileShaderARB");
    GL_EXT_TAKE(create_program_object, PFNGLCREATEPROGRAMOBJECTARBPROC, "glCreateProgramObjectARB");
    GL_EXT_TAKE(attach_object, PFNGLATTACHOBJECTARBPROC, "glAttachObjectARB");
    GL_EXT_TAKE(link_program, PFNGLLINKPROGRAMARBPROC, "glLinkProgramARB");
    GL_EXT_TAKE(use_program_object, PFNGLUSEPROGRAMOBJECTARBPROC, "glUseProgramObjectARB");
    GL_EXT_TAKE(get_object_parameter_iv, PFNGLGETOBJECTPARAMETERIVARBPROC, "glGetObjectParameterivARB");
    GL_EXT_TAKE(get_info_log, PFNGLGETINFOLOGARBPROC, "glGetInfoLogARB");
    GL_EXT_TAKE(detach_object, PFNGLDETACHOBJECTARBPROC, "glDetachObjectARB");
    GL_EXT_TAKE(delete_object, PFNGLDELETEOBJECTARBPROC, "glDeleteObjectARB");
    GL_EXT_TAKE(get_uniform_location, PFNGLGETUNIFORMLOCATIONARBPROC, "glGetUniformLocationARB");
    GL_EXT_TAKE(uniform_1i, PFNGLUNIFORM1IARBPROC, "glUniform1iARB");
    GL_EXT_TAKE(uniform_matrix_3fv, PFNGLUNIFORMMATRIX3FVARBPROC, "glUniformMatrix3fvARB");
}

void gl_ext_init(void)
{
    // Everything is reset before the context check, so a repeated call leaves no strings, flags or
    // addresses from an earlier context behind.
    gl_vendor = gl_renderer = gl_version = gl_extensions = s_null_text;
    gl_has_generate_mipmap = gl_has_framebuffer_object = gl_has_multitexture = 0;
    gl_has_fragment_shader = gl_has_vertex_shader = 0;
    gl_texture_units = 1;
    memset(gl_ext_procs, 0, sizeof gl_ext_procs);
    gl_ext = {};
    if (!kova_gl_context_current())
        return;

    gl_vendor = driver_string(GL_VENDOR);
    gl_renderer = driver_string(GL_RENDERER);
    gl_version = driver_string(GL_VERSION);
    gl_extensions = driver_string(GL_EXTENSIONS);

    // The flags need gl_extensions filled first. With the "NULL" placeholder they all come out 0.
    gl_has_generate_mipmap = gl_ext_has(gl_extensions, "GL_SGIS_generate_mipmap");
    gl_has_framebuffer_object = gl_ext_has(gl_extensions, "GL_EXT_framebuffer_object");
    gl_has_multitexture = gl_ext_has(gl_extensions, "GL_ARB_multitexture");
    gl_has_fragment_shader = gl_ext_has(gl_extensions, "GL_ARB_fragment_shader");
    gl_has_vertex_shader = gl_ext_has(gl_extensions, "GL_ARB_vertex_shader");

    if (gl_has_multitexture) {
        // Starts at 1 because glGetIntegerv leaves the variable untouched when it fails. The query
        // itself is only valid with the multitexture extension, hence the flag check around it.
        GLint units = 1;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
        kova_log("%d texture units\n", (int)units);
        gl_texture_units = units;
    }

    for (int i = 0; i < GL_EXT_PROC_COUNT; i++)
        gl_ext_procs[i] = (void (*)(void))kova_gl_proc_address(gl_ext_proc_names[i]);
    // Has to follow the loop, since it copies from the slots just filled.
    calls_take();
}
