// GL extensions and shader programs: the driver's strings, the capability flags that choose the
// drawing paths, and the five shader programs.
#pragma once

extern const char *gl_vendor; // "NULL" when the driver gives none
extern const char *gl_renderer;
extern const char *gl_version;
extern const char *gl_extensions;

extern int gl_has_generate_mipmap;
extern int gl_has_framebuffer_object;
extern int gl_has_multitexture;
extern int gl_has_fragment_shader;
extern int gl_has_vertex_shader;
extern int gl_texture_units; // 1 unless multitexture says more

// Once, with the GL context current, after the window's first frame.
void gl_ext_init(void);
// 1 when all five programs were built.
int shader_init_programs(void);
