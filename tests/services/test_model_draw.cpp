// Models on screen: the lit and reflective passes, display lists, immediate mode and arrays,
// the detail level drawn, skinning, the environment map's coordinates, the wireframe and the
// batch of parts placed in world coordinates.
#include "services/gfx/model.h"
#include "services/gfx/model_batch.h"

#include "services/files/file_layer.h"
#include "services/gfx/gl_ext.h"
#include "services/util/render_params.h"
#include "tests/services/file_fixtures.h"
#include "tests/services/gl_context.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <math.h>
#include <string>

namespace {

// Stands for the camera position, the model position or both; when it is both, the viewing
// distance is zero and no coarser detail level comes into play.
const float ORIGIN[3] = {0, 0, 0};

// The stream is closed whether or not parsing succeeded, so the caller only has to check for null
// and release the model with model_free.
Model *read_text(const std::string &text)
{
    Stream *stream = stream_over(text);
    Model *model = model_read_stream(stream, "drawn.km");
    file_close(stream);
    return model;
}

// A lit or environment part: a quad from x0 to x1 across the middle of the screen.
std::string quad_part(const char *header, float x0, float x1)
{
    char text[512];
    // Corners run counter-clockwise from the lower left, and both triangles share the diagonal
    // from corner 0 to corner 2. From -0.9 to -0.3 that diagonal joins (-0.9, -0.5) to (-0.3, 0.5)
    // and passes through (-0.6, 0), which the wireframe check relies on.
    snprintf(text, sizeof text,
             "%s 4 2\n"
             "%g -0.5 0  0 0 1  0 0\n%g -0.5 0  0 0 1  1 0\n"
             "%g 0.5 0  0 0 1  1 1\n%g 0.5 0  0 0 1  0 1\n"
             "0 1 2\n0 2 3\n",
             header, x0, x1, x1, x0);
    return text;
}

struct ModelDrawing : GlContext {
    void SetUp() override
    {
        GlContext::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be checked here before any GL call is made.
        if (IsSkipped() || HasFatalFailure())
            return;
        // With lighting and texturing off, a part shows the plain current colour, and with culling
        // off its winding doesn't matter.
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_CULL_FACE);
        clear();
    }
    void TearDown() override
    {
        // These switches are globals that outlive the fixture. Resetting them here also covers a
        // test that stopped early at a failed assertion.
        no_vertex_arrays = 0;
        gl_has_fragment_shader = 0;
        lod_scale = 0;
        GlContext::TearDown();
    }
    void clear()
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // White is set again on each clear because drawing an environment part may leave another
        // current colour; the lit checks expect red to read 255.
        glColor3f(1, 1, 1);
    }
    // The pixel at (x, y) in clip coordinates.
    void pixel(float x, float y, unsigned char rgba[4])
    {
        // Maps -1..1 onto 0..width and 0..height: in a window 320 wide, x = -0.6 gives column 64.
        // A coordinate of exactly 1 lands one past the last pixel, so callers stay inside the
        // edge.
        gl_read_pixel((int)((x + 1) / 2 * (float)frame->width),
                      (int)((y + 1) / 2 * (float)frame->height), rgba);
    }
    int red(float x, float y)
    {
        unsigned char rgba[4];
        pixel(x, y, rgba);
        return rgba[0];
    }
    // Lines may fall on either side of a pixel edge: the brightest red of the 3 x 3 around.
    int red_near(float x, float y)
    {
        int px = (int)((x + 1) / 2 * (float)frame->width), py = (int)((y + 1) / 2 * (float)frame->height);
        // Keeping the maximum means one bright pixel is enough for 255, while a result of 0 needs
        // all nine to be dark.
        int brightest = 0;
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) {
                unsigned char rgba[4];
                gl_read_pixel(px + dx, py + dy, rgba);
                brightest = rgba[0] > brightest ? rgba[0] : brightest;
            }
        return brightest;
    }
};

TEST_F(ModelDrawing, TheLitPassStopsAtTheFirstEnvironmentPartWhichTheReflectivePassDraws)
{
    // Three quads side by side in the order lit, environment, lit, with centres at x = -0.6, 0 and
    // 0.6, so one sample at each centre tells which parts a pass drew. A first header number of -1
    // makes the environment part.
    Model *model = read_text("KM1\n" + quad_part("8 1 0.2 0.3 0.4", -0.9f, -0.3f) +
                             quad_part("-1 0.8 1 0.5 0.25", -0.3f, 0.3f) +
                             quad_part("4 1 1 1 1", 0.3f, 0.9f));
    ASSERT_NE(model, nullptr);
    ModelPart *env = model->next_part, *after = env->next_part;
    EXPECT_TRUE(glIsList(model->display_list));
    EXPECT_EQ(env->display_list, 0u) << "off the shader path its coordinates change per view";
    EXPECT_TRUE(glIsList(after->display_list));

    model_draw(model, ORIGIN, ORIGIN, nullptr);
    EXPECT_EQ(red(-0.6f, 0), 255);
    EXPECT_EQ(red(0, 0), 0);
    EXPECT_EQ(red(0.6f, 0), 0) << "a lit part after an environment part is never drawn lit";
    EXPECT_EQ(frame_vertex_count, 4);
    EXPECT_EQ(frame_triangle_count, 2);
    // The values come from the first part's header: shininess 8, and specular green 1 x 0.3. Had
    // the third part been applied, they would read 4 and 1. Asking one value of the back face and
    // the other of the front shows that the material reaches both.
    float specular[4] = {}, shininess = 0;
    glGetMaterialfv(GL_BACK, GL_SPECULAR, specular);
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    EXPECT_FLOAT_EQ(specular[1], 0.3f);
    EXPECT_FLOAT_EQ(shininess, 8);

    // Draws the same part once from vertex arrays and once in immediate mode; both routes have to
    // give the same picture.
    for (int immediate : {0, 1}) {
        no_vertex_arrays = immediate;
        clear();
        model_draw_env(model, ORIGIN, ORIGIN, nullptr);
        unsigned char rgba[4];
        pixel(0, 0, rgba);
        // Brightness 0.8 times colour (1, 0.5, 0.25) is (0.8, 0.4, 0.2), which is 204, 102 and 51
        // out of 255.
        EXPECT_NEAR(rgba[0], 204, 1) << "colour times brightness, immediate " << immediate;
        EXPECT_NEAR(rgba[1], 102, 1);
        EXPECT_NEAR(rgba[2], 51, 1);
        EXPECT_EQ(red(-0.6f, 0), 0);
        EXPECT_EQ(red(0.6f, 0), 0);
    }
    // The counters add up over draws and clear() doesn't touch them: 4 vertices and 2 triangles
    // from the lit pass, plus the same again for each of the two reflective passes.
    EXPECT_EQ(frame_vertex_count, 12);
    EXPECT_EQ(frame_triangle_count, 6);

    // A coarser level linked by hand at 2 ft: drawn from 2 ft on.
    Model *level = read_text(std::string("KM1\n") + quad_part("8 1 1 1 1", 0.3f, 0.9f));
    ASSERT_NE(level, nullptr);
    level->detail_distance = 2;
    model->next_detail = level;
    lod_scale = 1;
    // With lod_scale at 1 the distance counts as it is: 1.9 stays below the level's 2 and keeps
    // the left quad, while exactly 2 already switches to the right one, so the limit is inclusive.
    const float near[3] = {0, 0, -1.9f}, far[3] = {0, 0, -2};
    clear();
    model_draw(model, near, ORIGIN, nullptr);
    EXPECT_EQ(red(-0.6f, 0), 255);
    EXPECT_EQ(red(0.6f, 0), 0);
    clear();
    model_draw(model, far, ORIGIN, nullptr);
    EXPECT_EQ(red(-0.6f, 0), 0);
    EXPECT_EQ(red(0.6f, 0), 255);

    clear();
    model_draw_wireframe(model);
    EXPECT_EQ(red_near(-0.6f, 0), 255) << "the shared diagonal runs through the middle";
    // At x = -0.75 the diagonal is at y = -0.25 and the nearest outline is 0.15 away, so the 3 x 3
    // search can't pick up a line by accident.
    EXPECT_EQ(red_near(-0.75f, 0.25f), 0) << "inside a triangle nothing is filled";
    EXPECT_EQ(red_near(-0.3f, 0.25f), 255) << "the quad's right edge";
    model_free(model);
}

TEST_F(ModelDrawing, SkinnedPartsAreRebuiltFromTheRestPoseByTheirBones)
{
    // Each vertex line ends with one weight per bone. The first vertex follows bone 0, the second
    // bone 1, and the third has weights 1 and 1, which count as one half each.
    Model *model = read_text("KM2\n2 bones\n"
                             "8 1 1 1 1 3 1\n"
                             "0 0 0  0 0 1  0 0  1 0\n"
                             "0.5 0 0  1 0 0  1 0  0 1\n"
                             "0 0.5 0  0 1 0  0 1  1 1\n"
                             "0 1 2\n");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->display_list, 0u) << "skinned parts are drawn from their arrays";
    // Bone 0 turns a quarter about z around (0.5, 0, 0) and moves down; bone 1 only moves.
    const float rotations[18] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float pivots[6] = {0.5f, 0, 0, 0, 0, 0};
    const float offsets[6] = {0, -0.5f, 0, -0.5f, 0.25f, 0};
    // A bone takes a point to (point - pivot) turned, plus offset; the pivot isn't added back. The
    // matrix rows are the images of the axes, so x turns to y. Vertex 0: (-0.5, 0) turns to (0,
    // -0.5) and moves to (0, -1). Vertex 2: bone 0 gives (-0.5, -1), bone 1 gives (-0.5, 0.75),
    // and their mean is (-0.5, -0.125).
    const float posed[9] = {0, -1, 0, 0, 0.25f, 0, -0.5f, -0.125f, 0};
    // Normals are turned and blended but not moved, then brought back to unit length: for vertex 2
    // the mean of (-1, 0, 0) and (0, 1, 0) is (-0.5, 0.5, 0), scaled to 0.7071 each.
    const float normals[9] = {0, 0, 1, 1, 0, 0, -(float)M_SQRT1_2, (float)M_SQRT1_2, 0};

    model_draw_skinned(model, ORIGIN, ORIGIN, nullptr, rotations, pivots, offsets, 1);
    EXPECT_EQ(model->positions[3], 0.5f) << "another bone count leaves the part as it is";

    for (int immediate : {0, 1}) {
        no_vertex_arrays = immediate;
        clear();
        model_draw_skinned(model, ORIGIN, ORIGIN, nullptr, rotations, pivots, offsets, 2);
        for (int i = 0; i < 9; i++) {
            EXPECT_NEAR(model->positions[i], posed[i], 1e-6f) << i << ", immediate " << immediate;
            EXPECT_NEAR(model->normals[i], normals[i], 1e-6f) << i;
            // The rest pose lies behind the three posed vertices in the same array. It has to stay
            // untouched, since the second round poses from it again and would otherwise turn the
            // triangle twice.
            EXPECT_EQ(model->positions[9 + i], i == 3 || i == 7 ? 0.5f : 0.0f) << "rest " << i;
        }
        // This point is close to the centroid of the posed triangle, (-0.167, -0.292). The next
        // one lies inside the rest triangle, while the posed one has no point with x above 0.
        EXPECT_EQ(red(-0.17f, -0.29f), 255) << "the posed triangle, immediate " << immediate;
        EXPECT_EQ(red(0.1f, 0.1f), 0) << "not the rest one";
    }
    model_free(model);
}

TEST_F(ModelDrawing, EnvironmentCoordinatesFollowTheReflectedViewOnTheAngularMap)
{
    static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    static const float quarter_turn[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0}; // model x to world -z
    struct Case {
        const char *what;
        float vertex[3], normal[3], camera[3];
        const float *rotation;
        int shader_path;
        // The map's centre is straight up, and the radius grows with the angle from up to 0.5 at
        // straight down. A reflection along +z is 90 degrees off, so it sits at radius 0.25: (0.5,
        // 0.75). Straight down has no direction of its own and is expected at u = 1.
        float u, v;
    } cases[] = {
        {"facing the camera", {0, 0, 0}, {0, 0, 1}, {0, 0, 5}, identity, 0, 0.5f, 0.75f},
        {"away from the origin", {3, 0, 0}, {0, 0, 1}, {3, 0, 5}, nullptr, 0, 0.5f, 0.75f},
        {"straight up", {0, 0, 0}, {0, 1, 0}, {0, 5, 0}, identity, 0, 0.5f, 0.5f},
        {"straight down", {0, 0, 0}, {0, -1, 0}, {0, -5, 0}, identity, 0, 1.0f, 0.5f},
        {"turned model", {0, 0, 0}, {1, 0, 0}, {0, 0, -5}, quarter_turn, 0, 0.5f, 0.25f},
        {"shader path", {0, 0, 0}, {0, 0, 1}, {0, 0, 5}, identity, 1, 0.25f, 0.5f},
    };
    for (const Case &c : cases) {
        char text[256];
        // One vertex and no triangles: only the coordinates are of interest. The file's own pair,
        // 0.25 and 0.5, differs from the computed results, so the shader case can show that it was
        // left alone.
        snprintf(text, sizeof text, "KM1\n-1 1 1 1 1 1 0\n%g %g %g  %g %g %g  0.25 0.5\n",
                 c.vertex[0], c.vertex[1], c.vertex[2], c.normal[0], c.normal[1], c.normal[2]);
        Model *model = read_text(text);
        ASSERT_NE(model, nullptr) << c.what;
        gl_has_fragment_shader = c.shader_path;
        model_draw_env(model, c.camera, ORIGIN, c.rotation);
        // Cleared before the next round reads its model, because the flag also affects how an
        // environment part is prepared on reading.
        gl_has_fragment_shader = 0;
        EXPECT_NEAR(model->uvs[0], c.u, 1e-6f) << c.what;
        EXPECT_NEAR(model->uvs[1], c.v, 1e-6f) << c.what;
        model_free(model);
    }
}

// A box of side 2 around its origin, every face wound counter-clockwise seen from outside.
std::string box_part()
{
    static const float faces[6][3][3] = {
        // normal, then two edges whose cross product is the normal
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},   {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},   {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    // Counter-clockwise in the plane of the two edges; as their cross product is the normal, the
    // winding is also counter-clockwise seen from outside.
    static const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    std::string text = "8 1 1 1 1 24 12\n";
    char line[160];
    for (const auto &f : faces)
        for (const auto &c : corners) {
            float p[3];
            // Corner (1, -1) of the first face is (1, 0, 0) + (0, 1, 0) - (0, 0, 1) = (1, 1, -1).
            for (int k = 0; k < 3; k++)
                p[k] = f[0][k] + c[0] * f[1][k] + c[1] * f[2][k];
            snprintf(line, sizeof line, "%g %g %g  %g %g %g  %g %g\n", p[0], p[1], p[2], f[0][0],
                     f[0][1], f[0][2], (c[0] + 1) / 2, (c[1] + 1) / 2);
            text += line;
        }
    for (int f = 0; f < 6; f++) {
        // Faces share no vertices, as each needs its own normal, so face f starts at index 4f:
        // face 2 gives 8 9 10 and 8 10 11.
        snprintf(line, sizeof line, "%d %d %d\n%d %d %d\n", 4 * f, 4 * f + 1, 4 * f + 2, 4 * f,
                 4 * f + 2, 4 * f + 3);
        text += line;
    }
    return text;
}

// The batch leaves out the triangles facing away before GL, so it must leave out exactly what
// GL culls: the picture of a turned box, drawn by GL's transform or placed by the batch, for
// each way of culling, from outside the box and from inside it.
TEST_F(ModelDrawing, ABatchLeavesOutOnlyWhatGlWouldCull)
{
    Model *box = read_text("KM1\n" + box_part());
    ASSERT_NE(box, nullptr);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.1, 0.1, -0.075, 0.075, 0.1, 100);
    glMatrixMode(GL_MODELVIEW);
    const float c = cosf(0.5f), s = sinf(0.5f);
    const float rotation[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
    struct Case {
        GLenum mode, front;
        float position[3];
        // The last two positions put the eye inside the box, where only inner sides are visible:
        // culling front faces leaves them, culling back faces leaves an empty picture.
        int shows; // the box covers part of the window
    } cases[] = {
        {GL_BACK, GL_CCW, {0.5f, -0.25f, -6}, 1},  {GL_FRONT, GL_CCW, {0.5f, -0.25f, -6}, 1},
        {GL_BACK, GL_CW, {0.5f, -0.25f, -6}, 1},   {GL_FRONT, GL_CW, {0.5f, -0.25f, -6}, 1},
        {GL_FRONT, GL_CCW, {0.1f, 0.2f, -0.3f}, 1}, {GL_BACK, GL_CCW, {0.1f, 0.2f, -0.3f}, 0},
    };
    for (const Case &k : cases) {
        glEnable(GL_CULL_FACE);
        glCullFace(k.mode);
        glFrontFace(k.front);
        glLoadIdentity();
        glRotatef(12, 1, 0, 0);
        const float *r = rotation, *p = k.position;
        // GL reads matrices by columns, so the row-ordered rotation is written transposed, with
        // the position in the last four values.
        const GLfloat m[16] = {r[0], r[3], r[6], 0, r[1], r[4], r[7], 0,
                               r[2], r[5], r[8], 0, p[0], p[1], p[2], 1};
        clear();
        glPushMatrix();
        glMultMatrixf(m);
        model_draw(box, ORIGIN, p, rotation);
        // The batch places the box itself, so only the 12 degree view turn may remain on the
        // matrix; leaving the model matrix there would place it twice.
        glPopMatrix();
        std::vector<uint8_t> by_gl = gl_screenshot(frame->width, frame->height);
        clear();
        model_batch_draw(box, ORIGIN, p, rotation);
        // Has to come before the screenshot and while this case's culling and matrix are still
        // set.
        model_batch_flush();
        std::vector<uint8_t> by_batch = gl_screenshot(frame->width, frame->height);
        size_t lit = 0;
        for (uint8_t v : by_gl)
            lit += v > 128;
        // Guards the comparison below: two black pictures would also be equal.
        EXPECT_EQ(lit > 0, k.shows != 0) << "cull " << k.mode << " front " << k.front;
        PictureDifference d = picture_difference(by_gl.data(), by_batch.data(), by_gl.size());
        EXPECT_EQ(d.pixels, 0) << "cull " << k.mode << " front " << k.front << " at z " << p[2];
    }
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    model_free(box);
}

} // namespace
