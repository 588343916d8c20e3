// The five programs: they build cleanly on the software renderer, switch, take the environment
// matrix, shade like the fixed path with the alpha of their ambient term, and a failing one
// takes the others with it.
#include "services/gfx/shader.h"

#include "platform/kova.h"
#include "services/gfx/gfx_test.h"
#include "tests/services/gl_context.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Extension entry points are looked up only after the base has made a context current. The
// assertion in SetUp keeps a test body from running without both shader stages.
struct Shaders : GlContext {
    void SetUp() override
    {
        GlContext::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        gl_ext_init();
        ASSERT_TRUE(gl_has_fragment_shader && gl_has_vertex_shader);
    }
};

GLint uniform_int(GLhandleARB program, const char *name)
{
    auto get = (PFNGLGETUNIFORMIVARBPROC)kova_gl_proc_address("glGetUniformivARB");
    // When the uniform doesn't exist, GL reports an error and writes nothing, so -99 comes back,
    // which can't be mistaken for a texture unit.
    GLint value = -99;
    get(program, gl_ext.get_uniform_location(program, name), &value);
    return value;
}

TEST_F(Shaders, AllFiveBuildWithEmptyLogsAndSwitchByTheRules)
{
    ASSERT_EQ(shader_init_programs(), 1);
    // A build problem is logged as "... status for <program>:", so the absence of that phrase
    // means clean logs for all the programs.
    std::string log = log_text();
    EXPECT_EQ(log.find(" status for "), std::string::npos) << log;

    std::set<GLhandleARB> programs;
    for (int slot = SHADER_LIT; slot <= SHADER_NORM_SPEC_LIT; slot++)
        programs.insert(shader_program_handle(slot));
    // A set drops duplicates, so five entries mean five different handles, and the next check
    // rules out 0 among them.
    EXPECT_EQ(programs.size(), 5u);
    EXPECT_EQ(programs.count(0), 0u);
    EXPECT_EQ(shader_program_handle(SHADER_FIXED), 0u);
    EXPECT_EQ(shader_program_handle(6), 0u);
    EXPECT_EQ(shader_program_handle(-1), 0u);

    // Samplers start at unit 0, so initialization has to have stored these units in each program.
    EXPECT_EQ(uniform_int(shader_program_handle(SHADER_NORM_LIT), "nmap"), 1);
    EXPECT_EQ(uniform_int(shader_program_handle(SHADER_NORM_ENV), "nmap"), 1);
    EXPECT_EQ(uniform_int(shader_program_handle(SHADER_NORM_SPEC_LIT), "nmap"), 1);
    EXPECT_EQ(uniform_int(shader_program_handle(SHADER_NORM_SPEC_LIT), "smap"), 2);
    EXPECT_EQ(shader_current, SHADER_FIXED);

    // Choosing the slot already in use or one out of range must not count as a change; the later
    // pair of calls for the same slot counts once.
    int changes = shader_change_count;
    shader_use(SHADER_FIXED);
    shader_use(6);
    shader_use(-1);
    EXPECT_EQ(shader_change_count, changes);
    shader_use(SHADER_NORM_LIT);
    GLint in_use = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &in_use);
    EXPECT_EQ((GLhandleARB)in_use, shader_program_handle(SHADER_NORM_LIT));
    shader_use(SHADER_NORM_LIT);
    EXPECT_EQ(shader_change_count, changes + 1);

    const float m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    shader_set_env_matrix(m);
    // Storing the matrix involves both environment programs, and afterwards the fixed path is in
    // use, not the program chosen before. Callers have to select their program again.
    EXPECT_EQ(shader_current, SHADER_FIXED);
    glGetIntegerv(GL_CURRENT_PROGRAM, &in_use);
    EXPECT_EQ(in_use, 0);
    auto get = (PFNGLGETUNIFORMFVARBPROC)kova_gl_proc_address("glGetUniformfvARB");
    for (int slot : {SHADER_ENV, SHADER_NORM_ENV}) {
        GLhandleARB program = shader_program_handle(slot);
        float stored[9] = {};
        get(program, gl_ext.get_uniform_location(program, "envmat"), stored);
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++)
                EXPECT_EQ(stored[c * 3 + r], m[r * 3 + c]) << "slot " << slot << " row " << r;
    }
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// A quad over the whole window, lit head-on, in the bound texture, with the material's ambient
// and diffuse alphas given.
void draw_faded_quad(float ambient_alpha, float diffuse_alpha)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const float light_position[4] = {0, 0, 1, 0};
    const float diffuse[4] = {0.5f, 0.25f, 0.75f, diffuse_alpha};
    const float ambient[4] = {0.2f, 0.2f, 0.2f, ambient_alpha};
    const float none[4] = {0, 0, 0, 1};
    // GL transforms a light position by the current modelview matrix, so the identity has to be
    // loaded first. With w = 0 the light is directional along +z, parallel to the normal, and the
    // diffuse term is at its full value.
    glLightfv(GL_LIGHT0, GL_POSITION, light_position);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
    glFogf(GL_FOG_DENSITY, 0);
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glTexCoord2f(0, 0);
    glVertex3f(-1, -1, 0);
    glTexCoord2f(1, 0);
    glVertex3f(1, -1, 0);
    glTexCoord2f(1, 1);
    glVertex3f(1, 1, 0);
    glTexCoord2f(0, 1);
    glVertex3f(-1, 1, 0);
    glEnd();
}

// The light's and the light model's ambient alphas are GL's defaults, 1 each, so the ambient
// term's alpha is twice the material's, limited to 1; the diffuse alpha plays no part.
TEST_F(Shaders, LitProgramShadesAsTheFixedPathAndTakesItsAlphaFromTheAmbientTerm)
{
    ASSERT_EQ(shader_init_programs(), 1);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    struct Case {
        float ambient_alpha, diffuse_alpha;
        unsigned char texel_alpha;
        // Twice the ambient alpha, limited to 1, times the texel's: 0.25 gives 0.5 x 255, about
        // 128, and with texel alpha 128 it gives 64; 0.75 is limited to 1 and gives 128.
        int alpha; // on the shader path, 0..255
    } cases[] = {
        {0.25f, 0.75f, 255, 128},
        {0.25f, 0.75f, 128, 64},
        {0.75f, 0.25f, 128, 128},
        {1.0f, 0.25f, 255, 255},
        {0.0f, 1.0f, 255, 0},
    };
    for (const Case &c : cases) {
        GLuint texture = 0;
        // White leaves the lit colour unchanged, so the texture affects only alpha, and a single
        // texel makes the coordinates irrelevant.
        const unsigned char texel[4] = {255, 255, 255, c.texel_alpha};
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, 4, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);

        unsigned char fixed[4], shaded[4];
        draw_faded_quad(c.ambient_alpha, c.diffuse_alpha);
        gl_read_pixel(160, 120, fixed);
        shader_use(SHADER_LIT);
        draw_faded_quad(c.ambient_alpha, c.diffuse_alpha);
        gl_read_pixel(160, 120, shaded);
        // The next round draws its fixed-path picture first, so the program can't stay in use.
        shader_use(SHADER_FIXED);

        std::string what = "ambient alpha " + std::to_string(c.ambient_alpha) + ", texel alpha " +
                           std::to_string(c.texel_alpha);
        EXPECT_NEAR(fixed[3], c.diffuse_alpha * (float)c.texel_alpha, 1.5)
            << what << ": the fixed path fades by the diffuse alpha";
        EXPECT_NEAR(shaded[3], c.alpha, 1.5) << what;
        // Red, for example, is 0.5 diffuse plus 0.2 x 0.2 from the default global ambient light:
        // 0.54, about 138 on both paths.
        for (int channel = 0; channel < 3; channel++)
            EXPECT_NEAR(shaded[channel], fixed[channel], 2) << what << ", channel " << channel;
        glDeleteTextures(1, &texture);
    }
}

TEST_F(Shaders, AFailingProgramDeletesTheOnesBuiltBeforeIt)
{
    // GLSL 1.10 has no implicit int-to-float conversion.
    shader_test_sources(SHADER_NORM_ENV, "#version 110\nvoid main() { gl_Position = ftransform(); }\n",
                        "#version 110\nvoid main() { float one = 1; gl_FragColor = vec4(one); }\n");
    // One failure empties every slot, so callers find either all the programs or none.
    EXPECT_EQ(shader_init_programs(), 0);
    for (int slot = 0; slot < SHADER_SLOT_COUNT; slot++)
        EXPECT_EQ(shader_program_handle(slot), 0u);
    auto is_program = (PFNGLISPROGRAMPROC)kova_gl_proc_address("glIsProgram");
    auto is_shader = (PFNGLISSHADERPROC)kova_gl_proc_address("glIsShader");
    // The handles are no longer available from the slots, so low object names are probed directly;
    // unused names simply answer false.
    for (GLuint name = 1; name < 64; name++)
        EXPECT_FALSE(is_program(name) || is_shader(name)) << "object " << name << " is left";
    std::string log = log_text();
    EXPECT_NE(log.find("fragment shader status for norm_env:\n"), std::string::npos) << log;
    // Building stops at the failure, so the later program is never tried, and the earlier one
    // built cleanly and has nothing to report.
    EXPECT_EQ(log.find("norm_spec_lit"), std::string::npos);
    EXPECT_EQ(log.find("for lit:"), std::string::npos);
}

TEST_F(NoGlContext, ShadersNeitherBuildNorCrashWithoutAContext)
{
    gl_ext_init();
    EXPECT_EQ(shader_init_programs(), 0);
    shader_use(SHADER_LIT);
    // The chosen slot is recorded even though no program exists to bind; deleting everything then
    // ends on the fixed path.
    EXPECT_EQ(shader_current, SHADER_LIT);
    const float m[9] = {};
    shader_set_env_matrix(m);
    shader_delete_all();
    EXPECT_EQ(shader_current, SHADER_FIXED);
}

} // namespace
