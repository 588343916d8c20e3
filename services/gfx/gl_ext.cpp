// GL extensions and shader programs. So far only the driver's strings are read: no extension is
// detected and no program is built, so every caller takes the fixed-function path.
#include "services/gfx/gl_ext.h"

#include <GL/gl.h>

const char *gl_vendor = "NULL";
const char *gl_renderer = "NULL";
const char *gl_version = "NULL";
const char *gl_extensions = "NULL";

int gl_has_generate_mipmap;
int gl_has_framebuffer_object;
int gl_has_multitexture;
int gl_has_fragment_shader;
int gl_has_vertex_shader;
int gl_texture_units = 1;

static const char *driver_string(GLenum name)
{
    const char *text = (const char *)glGetString(name);
    return text ? text : "NULL";
}

void gl_ext_init(void)
{
    gl_vendor = driver_string(GL_VENDOR);
    gl_renderer = driver_string(GL_RENDERER);
    gl_version = driver_string(GL_VERSION);
    gl_extensions = driver_string(GL_EXTENSIONS);
}

int shader_init_programs(void)
{
    return 0;
}
