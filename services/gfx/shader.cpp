// The five GLSL programs: lit, environment-mapped, and their normal- and specular-mapped forms.
//
// The programs take everything from the fixed-function state the scene sets anyway: light 0 is
// the sun (a directional light), the front material colours the surface, the light model's
// ambient adds sky light, and GL fog gives density and colour. So the scene sets its lights once
// and either path draws with them.
//
// Written to GLSL 1.10 as compilers read it strictly: no implicit int-to-float conversion, no
// "f" suffixes, no array constructors. Mesa's software renderer builds them with empty logs.
//
// Alpha: a lit program's alpha is its ambient term's alpha, limited to 1, times the texture's.
// The ambient term sums the material's ambient alpha under the light's and the light model's,
// so with both of those at 1 a material faded below one half still shows, at twice its alpha.
//
// Highlights: pow(0, e) is undefined in GLSL, so a surface facing away from the reflection gets
// no highlight instead of whatever the driver makes of it; the environment lookup guards the
// straight-up and straight-down directions the same way.
#include "services/gfx/shader.h"

#include "platform/kova.h"
#include "services/gfx/gfx_test.h"

#include <stdlib.h>

// The arguments must be string literals, because adjacent literals join into one source; "" adds
// nothing. Names inside the quotes are not macro-substituted, so only the bare tokens change
// between forms. The eye-space position is passed on unnormalised and normalised per fragment,
// since interpolating unit vectors would bend the view ray. The light's position serves directly
// as a direction, which holds only for a directional light.
#define LIT_VERTEX(declarations, body)                                                          \
    "#version 110\n"                                                                           \
    "varying vec3 normal;\n"                                                                   \
    "varying vec3 viewer;\n"                                                                   \
    "varying vec3 light;\n"                                                                    \
    "varying vec4 ambient;\n"                                                                  \
    "varying vec4 diffuse;\n" declarations "void main()\n"                                     \
    "{\n"                                                                                      \
    "    vec4 eye = gl_ModelViewMatrix * gl_Vertex;\n"                                         \
    "    gl_Position = ftransform();\n"                                                        \
    "    normal = normalize(gl_NormalMatrix * gl_Normal);\n"                                   \
    "    viewer = eye.xyz / eye.w;\n"                                                          \
    "    light = normalize(gl_LightSource[0].position.xyz);\n"                                 \
    "    diffuse = gl_FrontMaterial.diffuse * gl_LightSource[0].diffuse;\n"                    \
    "    ambient = gl_FrontMaterial.ambient * gl_LightSource[0].ambient\n"                     \
    "            + gl_LightModel.ambient * gl_FrontMaterial.ambient;\n"                        \
    "    ambient.a = min(ambient.a, 1.0);\n"                                                   \
    "    gl_TexCoord[0] = gl_MultiTexCoord0;\n" body "}\n"

// Has to match the varying of the same name and type that MAPPED_NORMAL declares in the fragment
// stage, or the two stages do not link.
#define TANGENT_DECLARATION "varying vec3 tangent;\n"
// The tangent arrives as the second texture unit's coordinates, which is where the model drawing
// puts it on the shader path, and goes to eye space by the same matrix as the normal.
#define TANGENT_BODY "    tangent = normalize(gl_NormalMatrix * gl_MultiTexCoord1.xyz);\n"

// The normal map's sample, turned from tangent space into eye space.
#define MAPPED_NORMAL                                                                          \
    "uniform sampler2D nmap;\n"                                                                \
    "varying vec3 tangent;\n"                                                                  \
    "vec3 mapped_normal(vec3 n)\n"                                                             \
    "{\n"                                                                                      \
    "    vec3 t = normalize(tangent - n * dot(n, tangent));\n"                                 \
    "    vec3 b = cross(n, t);\n"                                                              \
    "    vec3 m = texture2D(nmap, gl_TexCoord[0].st).rgb * 2.0 - 1.0;\n"                       \
    "    return normalize(mat3(t, b, n) * m);\n"                                               \
    "}\n"

// "normal" is an expression for the unit eye-space normal; "specular" is statements that may use
// colour and rdl. They run after the texture multiply, so the texture does not tint highlights,
// and before the fog, so fog hides them. Clearing rdl where ndl is negative keeps highlights off
// faces turned from the light. The factor 1.4427 is log2(e), so f equals exp(-density * z):
// density 0.01 at z 100 keeps about 0.37 of the colour and takes 0.63 from the fog. Alpha is not
// fogged.
#define LIT_FRAGMENT(declarations, normal, specular)                                           \
    "#version 110\n"                                                                           \
    "uniform sampler2D tex;\n"                                                                 \
    "varying vec3 normal;\n"                                                                   \
    "varying vec3 viewer;\n"                                                                   \
    "varying vec3 light;\n"                                                                    \
    "varying vec4 ambient;\n"                                                                  \
    "varying vec4 diffuse;\n" declarations                                                     \
    "float highlight(float rdl, float exponent)\n"                                             \
    "{\n"                                                                                      \
    "    return rdl > 0.0 ? pow(rdl, exponent) : 0.0;\n"                                       \
    "}\n"                                                                                      \
    "void main()\n"                                                                            \
    "{\n"                                                                                      \
    "    vec3 n = " normal ";\n"                                                               \
    "    float ndl = dot(n, light);\n"                                                         \
    "    float rdl = max(dot(reflect(normalize(viewer), n), light), 0.0);\n"                   \
    "    if (ndl < 0.0) {\n"                                                                   \
    "        ndl = 0.0;\n"                                                                     \
    "        rdl = 0.0;\n"                                                                     \
    "    }\n"                                                                                  \
    "    vec4 colour = ambient;\n"                                                             \
    "    colour.rgb += diffuse.rgb * ndl;\n"                                                   \
    "    colour *= texture2D(tex, gl_TexCoord[0].st);\n" specular                              \
    "    float z = gl_FragCoord.z / gl_FragCoord.w;\n"                                         \
    "    float f = clamp(exp2(-1.4426950408889634 * gl_Fog.density * z), 0.0, 1.0);\n"        \
    "    gl_FragColor = vec4(gl_Fog.color.rgb * (1.0 - f) + colour.rgb * f, colour.a);\n"      \
    "}\n"

// Works only inside LIT_FRAGMENT's main, whose colour, rdl and highlight() it uses. Specular and
// shininess come from the GL material, so a part's material must be set before it is drawn.
#define MATERIAL_SPECULAR                                                                      \
    "    colour.rgb += gl_FrontMaterial.specular.rgb * gl_LightSource[0].specular.rgb\n"        \
    "                * highlight(rdl, gl_FrontMaterial.shininess);\n"

// A specular map alpha of 1 selects the material's own exponent.
#define MAPPED_SPECULAR                                                                        \
    "    vec4 s = texture2D(smap, gl_TexCoord[0].st);\n"                                       \
    "    float e = s.a * 128.0 + 0.125;\n"                                                     \
    "    if (e >= 127.875)\n"                                                                  \
    "        e = gl_FrontMaterial.shininess;\n"                                                \
    "    colour.rgb += s.rgb * gl_LightSource[0].specular.rgb * highlight(rdl, e);\n"

// "viewer" is an expression over the local eye. The current GL colour is handed through because
// the fragment stage multiplies the reflection by it; the environment pass puts the part's colour
// times its brightness there.
#define ENV_VERTEX(declarations, viewer, body)                                                 \
    "#version 110\n"                                                                           \
    "varying vec3 normal;\n"                                                                   \
    "varying vec3 viewer;\n" declarations "void main()\n"                                      \
    "{\n"                                                                                      \
    "    vec4 eye = gl_ModelViewMatrix * gl_Vertex;\n"                                         \
    "    gl_Position = ftransform();\n"                                                        \
    "    gl_FrontColor = gl_Color;\n"                                                          \
    "    normal = normalize(gl_NormalMatrix * gl_Normal);\n"                                   \
    "    viewer = " viewer ";\n" body "}\n"

// The environment is an angular map: +y at the centre, -y on the circle of radius 0.5.
#define ENV_FRAGMENT(declarations, normal)                                                     \
    "#version 110\n"                                                                           \
    "uniform sampler2D tex;\n"                                                                 \
    "uniform mat3 envmat;\n"                                                                   \
    "varying vec3 normal;\n"                                                                   \
    "varying vec3 viewer;\n" declarations "void main()\n"                                      \
    "{\n"                                                                                      \
    "    vec3 n = " normal ";\n"                                                               \
    "    vec3 v = normalize(envmat * reflect(viewer, n));\n"                                   \
    "    float across = length(v.xz);\n"                                                       \
    "    vec2 direction = across > 0.0 ? v.xz / across : vec2(0.0, 0.0);\n"                    \
    "    float angle = acos(clamp(v.y, -1.0, 1.0));\n"                                         \
    "    vec2 st = vec2(0.5, 0.5) + direction * angle * 0.15915494309189535;\n"                \
    "    gl_FragColor = texture2D(tex, st) * gl_Color;\n"                                      \
    "}\n"

static const char lit_vertex[] = LIT_VERTEX("", "");
// The normal is normalised again per fragment because interpolation between vertices shortens it.
static const char lit_fragment[] = LIT_FRAGMENT("", "normalize(normal)", MATERIAL_SPECULAR);
static const char env_vertex[] = ENV_VERTEX("", "eye.xyz / eye.w", "");
// The angle from straight up, divided by two pi, becomes the distance from the map's centre. A ray
// along +x has angle pi/2, so it lands 0.25 from the centre at (0.75, 0.5); one near straight down
// has angle pi and lands on the circle of radius 0.5.
static const char env_fragment[] = ENV_FRAGMENT("", "normalize(normal)");
static const char norm_lit_vertex[] = LIT_VERTEX(TANGENT_DECLARATION, TANGENT_BODY);
// The tangent is made perpendicular to the interpolated normal before the basis is built, as
// interpolation can leave the two askew. A texel of (0.5, 0.5, 1) decodes to (0, 0, 1) and so
// returns the surface normal unchanged.
static const char norm_lit_fragment[] =
    LIT_FRAGMENT(MAPPED_NORMAL, "mapped_normal(normalize(normal))", MATERIAL_SPECULAR);
// The normal map is sampled at the model's own texture coordinates, which ENV_VERTEX does not
// write by itself, so the body has to add them.
static const char norm_env_vertex[] =
    ENV_VERTEX(TANGENT_DECLARATION, "eye.xyz",
               "    gl_TexCoord[0] = gl_MultiTexCoord0;\n" TANGENT_BODY);
static const char norm_env_fragment[] = ENV_FRAGMENT(MAPPED_NORMAL, "mapped_normal(normalize(normal))");
// The map's alpha gives the exponent: 0 yields 0.125, so it never reaches zero. An 8-bit alpha of
// 254 yields about 127.62, just below the 127.875 threshold, and is used as it is; 255 yields
// 128.125 and switches to the material's shininess.
static const char norm_spec_lit_fragment[] =
    LIT_FRAGMENT(MAPPED_NORMAL "uniform sampler2D smap;\n", "mapped_normal(normalize(normal))",
                 MAPPED_SPECULAR);

// Holds pointers only, so the source texts must outlive the entry.
struct ShaderProgram {
    // Labels the build logs; in s_test_sources a null name also marks a slot without an override.
    const char *name;
    const char *vertex_source;
    const char *fragment_source;
};

// Indexed by slot number, so the order must follow the SHADER_ constants. The fixed slot has no
// sources and is never built; its handles stay zero, which is what lets shader_use select
// fixed-function drawing through the same table.
static const ShaderProgram shader_programs[SHADER_SLOT_COUNT] = {
    {"fixed", nullptr, nullptr},
    {"lit", lit_vertex, lit_fragment},
    {"env", env_vertex, env_fragment},
    {"norm_lit", norm_lit_vertex, norm_lit_fragment},
    {"norm_env", norm_env_vertex, norm_env_fragment},
    {"norm_spec_lit", norm_lit_vertex, norm_spec_lit_fragment},
};

// A zero handle means there is no object, and the cleanup code relies on that.
struct ShaderHandles {
    GLhandleARB program;
    GLhandleARB vertex;
    GLhandleARB fragment;
};

// The slot last selected through shader_use, which skips the GL call when asked for it again.
// Binding a program by other means leaves this out of step with GL.
int shader_current;
// Counts real switches only: repeated or out-of-range requests leave it alone, while the switches
// made to set uniforms are included.
int shader_change_count;

static ShaderHandles s_handles[SHADER_SLOT_COUNT]; // zeroed when the programs are built
// Indexed like env_slots in shader_set_env_matrix. The value -1 means not looked up yet, and is
// also GL's answer for a uniform the program does not have.
static GLint s_envmat_location[2] = {-1, -1};       // "env", "norm_env"; reset with the programs
static ShaderProgram s_test_sources[SHADER_SLOT_COUNT]; // test seam; empty in the game

// Takes effect at the next shader_init_programs, not on programs already built. Passing null for
// either source restores the built-in pair. The strings are kept by pointer, so they must stay
// alive until that build is over.
void shader_test_sources(int slot, const char *vertex_source, const char *fragment_source)
{
    if (slot <= SHADER_FIXED || slot >= SHADER_SLOT_COUNT)
        return;
    s_test_sources[slot] = {};
    if (vertex_source && fragment_source)
        s_test_sources[slot] = {shader_programs[slot].name, vertex_source, fragment_source};
}

// Checked once before a build, so that the compile, link, uniform and cleanup steps can call these
// entry points without testing each one.
static int shader_calls_present(void)
{
    return gl_ext.create_shader_object && gl_ext.shader_source && gl_ext.compile_shader &&
           gl_ext.create_program_object && gl_ext.attach_object && gl_ext.link_program &&
           gl_ext.use_program_object && gl_ext.get_object_parameter_iv && gl_ext.get_info_log &&
           gl_ext.detach_object && gl_ext.delete_object && gl_ext.get_uniform_location &&
           gl_ext.uniform_1i && gl_ext.uniform_matrix_3fv;
}

// Logs the object's info log when it has one; "what" says which stage.
static void log_info(GLhandleARB object, const char *what, const char *name)
{
    // The reported length counts the terminating zero, so 1 means an empty log.
    GLint length = 0;
    gl_ext.get_object_parameter_iv(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    if (length <= 1)
        return;
    GLcharARB *text = (GLcharARB *)malloc((size_t)length + 1);
    if (!text)
        return;
    GLsizei got = 0;
    gl_ext.get_info_log(object, length, &got, text);
    // The returned count leaves out the terminator. With length 20 and a count of 19 the zero goes
    // to index 19; a count of 20 or more is held to index 19 as well, inside the buffer.
    text[got < length ? got : length - 1] = 0;
    if (text[0])
        kova_log("%s for %s:\n%s\n", what, name, text);
    free(text);
}

// The log is written whether or not compiling succeeds, so driver warnings show up too. The result
// comes from the compile status alone.
static int compile(GLhandleARB shader, const char *source, const char *what, const char *name)
{
    const GLcharARB *text = source;
    // A null length array tells GL that the string ends at its zero byte.
    gl_ext.shader_source(shader, 1, &text, nullptr);
    gl_ext.compile_shader(shader);
    log_info(shader, what, name);
    GLint compiled = 0;
    gl_ext.get_object_parameter_iv(shader, GL_OBJECT_COMPILE_STATUS_ARB, &compiled);
    return compiled != 0;
}

// Clearing the handle makes a second call harmless, which the overlapping cleanup in build_failed
// depends on. A non-zero handle needs delete_object to be loaded.
static void delete_handle(GLhandleARB *handle)
{
    if (*handle)
        gl_ext.delete_object(*handle);
    *handle = 0;
}

void shader_delete_all(void)
{
    // Unbinds first, because GL puts off deleting a program that is still in use. This happens
    // even when the delete calls are absent.
    shader_use(SHADER_FIXED);
    if (!gl_ext.delete_object || !gl_ext.detach_object)
        return;
    // Shaders are detached before they are deleted, since GL keeps an attached shader alive until
    // it is detached. Slots that were never built, or only partly, are passed over by the zero
    // checks.
    for (ShaderHandles &slot : s_handles) {
        if (slot.program && slot.vertex)
            gl_ext.detach_object(slot.program, slot.vertex);
        if (slot.program && slot.fragment)
            gl_ext.detach_object(slot.program, slot.fragment);
        delete_handle(&slot.vertex);
        delete_handle(&slot.fragment);
        delete_handle(&slot.program);
    }
}

// A failed build may have stored handles outside the slot table too.
static int build_failed(GLhandleARB *program_out, GLhandleARB *vertex_out,
                        GLhandleARB *fragment_out)
{
    // One failure empties the whole table, so the programs exist together or not at all. When the
    // out pointers lie inside the table, their handles are already zero here and the checks below
    // do nothing.
    shader_delete_all();
    if (program_out && *program_out)
        delete_handle(program_out);
    if (vertex_out && *vertex_out)
        delete_handle(vertex_out);
    if (fragment_out && *fragment_out)
        delete_handle(fragment_out);
    return 0;
}

// Returns 1 with all three handles stored and the shaders still attached. The out pointers must
// not be null. On a compile or link failure it clears these handles and the slot table as well,
// even if the program being built belongs elsewhere.
int shader_build_program(GLhandleARB *program_out, GLhandleARB *vertex_out,
                         GLhandleARB *fragment_out, const char *vertex_source,
                         const char *fragment_source, const char *name)
{
    // Leaves the out handles untouched, so the caller should have zeroed them beforehand.
    if (!shader_calls_present())
        return 0;
    *vertex_out = gl_ext.create_shader_object(GL_VERTEX_SHADER_ARB);
    *fragment_out = gl_ext.create_shader_object(GL_FRAGMENT_SHADER_ARB);
    // The fragment source is not compiled, or logged, when the vertex source fails.
    if (!compile(*vertex_out, vertex_source, "vertex shader status", name) ||
        !compile(*fragment_out, fragment_source, "fragment shader status", name))
        return build_failed(program_out, vertex_out, fragment_out);

    // Stored before linking so that build_failed can find and delete it if the link fails.
    GLhandleARB program = gl_ext.create_program_object();
    *program_out = program;
    gl_ext.attach_object(program, *vertex_out);
    gl_ext.attach_object(program, *fragment_out);
    gl_ext.link_program(program);
    log_info(program, "link status", name);
    GLint linked = 0;
    gl_ext.get_object_parameter_iv(program, GL_OBJECT_LINK_STATUS_ARB, &linked);
    if (!linked)
        return build_failed(program_out, vertex_out, fragment_out);
    return 1;
}

// With no vertex shader attached, vertices still go through the fixed-function stage. The caller
// owns the returned handle; 0 means failure. Unlike shader_build_program, a failure here leaves
// the slot table and the current program alone.
GLhandleARB shader_build_fragment_program(const char *fragment_source, const char *name)
{
    // A shorter list than shader_calls_present: nothing is bound, detached or given uniforms here.
    if (!gl_ext.create_shader_object || !gl_ext.shader_source || !gl_ext.compile_shader ||
        !gl_ext.create_program_object || !gl_ext.attach_object || !gl_ext.link_program ||
        !gl_ext.get_object_parameter_iv || !gl_ext.get_info_log || !gl_ext.delete_object)
        return 0;
    GLhandleARB shader = gl_ext.create_shader_object(GL_FRAGMENT_SHADER_ARB);
    GLhandleARB program = 0;
    GLint linked = 0;
    if (compile(shader, fragment_source, "fragment shader status", name)) {
        program = gl_ext.create_program_object();
        gl_ext.attach_object(program, shader);
        gl_ext.link_program(program);
        log_info(program, "link status", name);
        gl_ext.get_object_parameter_iv(program, GL_OBJECT_LINK_STATUS_ARB, &linked);
    }
    delete_handle(&shader); // goes with the program
    // Also reached after a failed compile, when the program is still 0 and the deletion does
    // nothing.
    if (!linked)
        delete_handle(&program);
    return program;
}

// A uniform is written to the program in use, so the slot is selected for the write and the fixed
// pipeline afterwards. A name the linked program does not use gives -1 and is skipped.
static void set_sampler(int slot, const char *uniform, GLint unit)
{
    shader_use(slot);
    GLint location = gl_ext.get_uniform_location(s_handles[slot].program, uniform);
    if (location != -1)
        gl_ext.uniform_1i(location, unit);
    shader_use(SHADER_FIXED);
}

// Returns 1 only when every slot after the fixed one has been built. Needs a current GL context
// with the extension entry points loaded.
int shader_init_programs(void)
{
    if (!gl_has_fragment_shader || !gl_has_vertex_shader || !shader_calls_present())
        return 0;
    for (ShaderHandles &slot : s_handles)
        slot = {};
    // A uniform's location belongs to one linked program, so those found for earlier programs
    // cannot be reused.
    s_envmat_location[0] = s_envmat_location[1] = -1;
    for (int slot = SHADER_LIT; slot < SHADER_SLOT_COUNT; slot++) {
        const ShaderProgram *program =
            s_test_sources[slot].name ? &s_test_sources[slot] : &shader_programs[slot];
        ShaderHandles *handles = &s_handles[slot];
        // No cleanup is needed on failure here, because build_failed has already emptied the
        // table, including slots built in earlier rounds.
        if (!shader_build_program(&handles->program, &handles->vertex, &handles->fragment,
                                  program->vertex_source, program->fragment_source, program->name))
            return 0;
    }
    // Samplers start at unit 0, so "tex" needs no call. The normal map is read from unit 1 and the
    // specular map from unit 2, so the drawing code must bind them there. The program keeps these
    // values until it is linked again.
    set_sampler(SHADER_NORM_LIT, "nmap", 1);
    set_sampler(SHADER_NORM_ENV, "nmap", 1);
    set_sampler(SHADER_NORM_SPEC_LIT, "nmap", 1);
    set_sampler(SHADER_NORM_SPEC_LIT, "smap", 2);
    return 1;
}

// Ignores out-of-range slots. A slot that was not built has a zero handle, so selecting it gives
// fixed-function drawing while shader_current still names that slot.
void shader_use(int slot)
{
    if (slot < SHADER_FIXED || slot >= SHADER_SLOT_COUNT || slot == shader_current)
        return;
    shader_current = slot;
    if (gl_ext.use_program_object)
        gl_ext.use_program_object(s_handles[slot].program);
    shader_change_count++;
}

// Takes nine floats, row by row, for the matrix that turns eye-space reflections to the sky map's
// axes. It ends on the fixed pipeline whatever was selected before, so the caller must select its
// program afterwards.
void shader_set_env_matrix(const float *m)
{
    float transposed[9];
    // GL reads the array column by column when its transpose flag is false, so the swap is done
    // here: m[1], row 0 column 1, moves to index 3, the top of the second column.
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            transposed[c * 3 + r] = m[r * 3 + c];
    static const int env_slots[2] = {SHADER_ENV, SHADER_NORM_ENV};
    for (int i = 0; i < 2; i++) {
        int slot = env_slots[i];
        // Lets the call go through without effect when the programs have not been built.
        if (!s_handles[slot].program || !gl_ext.uniform_matrix_3fv)
            continue;
        shader_use(slot);
        // Looked up on first use and kept. If the program has no such uniform the value stays -1,
        // the lookup repeats next time, and GL ignores the upload.
        if (s_envmat_location[i] == -1)
            s_envmat_location[i] = gl_ext.get_uniform_location(s_handles[slot].program, "envmat");
        gl_ext.uniform_matrix_3fv(s_envmat_location[i], 1, GL_FALSE, transposed);
    }
    shader_use(SHADER_FIXED);
}

// Gives 0 for the fixed slot, an unknown slot or one not built. The table keeps ownership, so the
// handle is good only until shader_delete_all or a rebuild.
GLhandleARB shader_program_handle(int slot)
{
    if (slot <= SHADER_FIXED || slot >= SHADER_SLOT_COUNT)
        return 0;
    return s_handles[slot].program;
}
