// Driver strings, capability flags and entry points: whole-word matching, the driver's own list, no context.
#include "services/gfx/gl_ext.h"

#include "platform/kova.h"
#include "tests/services/gl_context.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// The table holds the edge cases of a plain substring search. A name inside a longer word must not
// count, whether the extra letters come after it (GL_ARB_multitexture_plus) or before it (XGL_).
// In the fifth case the first hit is such a longer word, so the search has to go on behind it to
// find the real one. A name with a blank in it and an empty name are both answered with 0.
TEST(GlExtHas, MatchesWholeBlankSeparatedWordsOnly)
{
    // The result is compared as an exact 0 or 1, so gl_ext_has may not return some other non-zero
    // value for a match.
    struct Case {
        const char *list;
        const char *name;
        int found;
    } cases[] = {
        {"GL_ARB_multitexture", "GL_ARB_multitexture", 1},
        {"GL_A GL_ARB_multitexture", "GL_ARB_multitexture", 1},
        {"GL_ARB_multitexture GL_B", "GL_ARB_multitexture", 1},
        {"GL_ARB_multitexture_plus GL_B", "GL_ARB_multitexture", 0},
        {"GL_ARB_multitexture_plus GL_ARB_multitexture", "GL_ARB_multitexture", 1},
        {"XGL_ARB_multitexture", "GL_ARB_multitexture", 0},
        {"GL_EXT_a GL_EXT_b", "GL_EXT_a GL_EXT_b", 0},
        {"", "GL_EXT_a", 0},
        {"GL_EXT_a", "", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(gl_ext_has(c.list, c.name), c.found) << '"' << c.list << "\" / " << c.name;
}

TEST_F(GlContext, FlagsAndUnitsFollowTheDriversOwnExtensionList)
{
    gl_ext_init();
    // "NULL" is the text these strings hold when there is no context, as the last test checks;
    // here the driver must have replaced it.
    EXPECT_STRNE(gl_vendor, "NULL");
    EXPECT_STRNE(gl_renderer, "NULL");
    EXPECT_STRNE(gl_version, "NULL");

    // The indexed list is the driver's other way of naming its extensions.
    auto get_string_i = (PFNGLGETSTRINGIPROC)kova_gl_proc_address("glGetStringi");
    ASSERT_NE(get_string_i, nullptr);
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    // As a set, count() yields exactly 0 or 1 even if the driver lists a name twice, so it can be
    // compared with the flags directly.
    std::set<std::string> offered;
    for (GLint i = 0; i < count; i++)
        offered.insert((const char *)get_string_i(GL_EXTENSIONS, (GLuint)i));
    // With an empty list, flags that were all 0 would agree with it and the comparisons below
    // would prove nothing.
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(gl_has_generate_mipmap, (int)offered.count("GL_SGIS_generate_mipmap"));
    EXPECT_EQ(gl_has_framebuffer_object, (int)offered.count("GL_EXT_framebuffer_object"));
    EXPECT_EQ(gl_has_multitexture, (int)offered.count("GL_ARB_multitexture"));
    EXPECT_EQ(gl_has_fragment_shader, (int)offered.count("GL_ARB_fragment_shader"));
    EXPECT_EQ(gl_has_vertex_shader, (int)offered.count("GL_ARB_vertex_shader"));

    // The unit query below belongs to the multitexture extension, so the test stops here if that
    // is not offered.
    ASSERT_TRUE(gl_has_multitexture) << "the software renderer offers multitexture";
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    EXPECT_EQ(gl_texture_units, units);
    // The "] " closes the prefix of a log line. Searching from there keeps a count of 8 from
    // matching inside a line that says 18.
    EXPECT_NE(log_text().find("] " + std::to_string(units) + " texture units\n"), std::string::npos);

    // Every entry point the game calls is there when its extension is.
    const void *called[] = {
        (void *)gl_ext.active_texture,        (void *)gl_ext.client_active_texture,
        (void *)gl_ext.multi_tex_coord_3fv,   (void *)gl_ext.gen_framebuffers,
        (void *)gl_ext.bind_framebuffer,      (void *)gl_ext.framebuffer_texture_2d,
        (void *)gl_ext.check_framebuffer_status, (void *)gl_ext.delete_framebuffers,
        (void *)gl_ext.generate_mipmap,       (void *)gl_ext.create_shader_object,
        (void *)gl_ext.shader_source,         (void *)gl_ext.compile_shader,
        (void *)gl_ext.create_program_object, (void *)gl_ext.attach_object,
        (void *)gl_ext.link_program,          (void *)gl_ext.use_program_object,
        (void *)gl_ext.get_object_parameter_iv, (void *)gl_ext.get_info_log,
        (void *)gl_ext.detach_object,         (void *)gl_ext.delete_object,
        (void *)gl_ext.get_uniform_location,  (void *)gl_ext.uniform_1i,
        (void *)gl_ext.uniform_matrix_3fv,
    };
    for (const void *entry : called)
        EXPECT_NE(entry, nullptr);
    // Equal names collapse in the set, so two slots sharing a name would make its size smaller
    // than GL_EXT_PROC_COUNT.
    std::set<std::string> names(gl_ext_proc_names, gl_ext_proc_names + GL_EXT_PROC_COUNT);
    EXPECT_EQ(names.size(), (size_t)GL_EXT_PROC_COUNT) << "every slot has a name of its own";
}

TEST_F(NoGlContext, WithoutAContextEverythingStaysOff)
{
    // The rest means nothing if an earlier test left a context current, hence an assertion and not
    // just an expectation.
    ASSERT_FALSE(kova_gl_context_current());
    gl_ext_init();
    EXPECT_STREQ(gl_vendor, "NULL");
    EXPECT_STREQ(gl_extensions, "NULL");
    // The flags are 0 or 1, so their sum is 0 just when all five are off.
    EXPECT_EQ(gl_has_multitexture + gl_has_fragment_shader + gl_has_vertex_shader +
                  gl_has_framebuffer_object + gl_has_generate_mipmap,
              0);
    // The count falls back to 1, not 0: plain texturing has one unit even without the extension.
    EXPECT_EQ(gl_texture_units, 1);
    EXPECT_EQ(gl_ext.use_program_object, nullptr);
    for (auto *slot : gl_ext_procs)
        EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(log_text().find("texture units"), std::string::npos);
}

} // namespace
