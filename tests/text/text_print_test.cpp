// Printing at a corner of the GL view: placement, the drop shadow, the
// shader path drawing where the fixed-function one does, and the GL state
// left as it was found.
#include <gtest/gtest.h>

#include "support/text_gl.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "text/print.h"
#include "text/shader.h"

// ---------------------------------------------------------------- matrices

static void gl_product(const float a[16], const float b[16], float out[16])
{
    // Uses the modelview stack as a calculator for a times b. The push and pop keep the caller's
    // matrix, but the matrix mode stays GL_MODELVIEW afterwards.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixf(a);
    glMultMatrixf(b);
    // Has to be read before the pop, which discards the product.
    glGetFloatv(GL_MODELVIEW_MATRIX, out);
    glPopMatrix();
}

// Opens a compatibility-profile window, since these tests use the matrix stacks and the current
// colour, and clears it to black.
class TextPrintGl : public TextGlTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(open_gl(W, H, TEXT_GL_COMPAT));
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    TexFont *font(const char *spec, int drop_shadow = 1, int prefers_glsl = 0)
    {
        // 30 is the cache size. By default a font has the shadow and takes the fixed-function
        // path; tests of the shader path ask for it. The fonts are handed to keep, and the tests
        // do not free them.
        return keep(text_font_make(dpy, spec, 30, drop_shadow, prefers_glsl));
    }

    enum { W = 1280, H = 720 };
};

TEST_F(TextPrintGl, MatrixProductsAgreeWithGl)
{
    // Neither matrix is symmetric, so a swapped order of factors or a transposed layout gives
    // other numbers.
    static const float a[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    static const float b[16] = {0.5f, 0, 1, 0, -1, 2, 0, 0, 0, 0, 3, 0, 4, -2, 1, 1};
    float mine[16], theirs[16];
    memcpy(mine, a, sizeof mine);
    // Multiplies in place from the right, as glMultMatrixf does: mine becomes mine times b. That
    // is why a is copied in afresh for each product.
    mat4_multiply(mine, b);
    gl_product(a, b, theirs);
    for (int i = 0; i < 16; i++)
        EXPECT_FLOAT_EQ(mine[i], theirs[i]) << i;

    static const struct {
        float x, y;
    } moves[] = {{0, 0}, {3, -2}, {-1, 1}, {17.5f, 400}};
    for (const auto &m : moves) {
        memcpy(mine, a, sizeof mine);
        // Only the fourth column changes. For the move 3, -2 its first element is 1 * 3 + 5 * -2 +
        // 13 = 6.
        mat4_translate(mine, m.x, m.y);
        // Works on the modelview stack because gl_product left that mode selected.
        glPushMatrix();
        glLoadMatrixf(a);
        glTranslatef(m.x, m.y, 0);
        glGetFloatv(GL_MODELVIEW_MATRIX, theirs);
        glPopMatrix();
        for (int i = 0; i < 16; i++)
            EXPECT_FLOAT_EQ(mine[i], theirs[i]) << m.x << "," << m.y << " at " << i;
    }
}

TEST(TextPrintShadow, ContrastingGreyAtHalfTheAlpha)
{
    // The shadow is pure black or white with half the text's alpha, so 0.8 gives 0.4. Grey 0.2 and
    // green 0.6 have the same mean but opposite shadows, and full red gets white where the dimmer
    // green gets black. So neither the mean nor the largest component decides; the weighted
    // brightness does.
    static const struct {
        float color[4];
        float shadow[4];
    } cases[] = {
        {{1, 1, 1, 1}, {0, 0, 0, 0.5f}},
        {{0.2f, 0.2f, 0.2f, 1}, {1, 1, 1, 0.5f}},
        {{0, 0.6f, 0, 1}, {0, 0, 0, 0.5f}},       // green weighs most
        {{0, 0, 1, 0.8f}, {1, 1, 1, 0.4f}},       // blue weighs least
        {{1, 0, 0, 0.4f}, {1, 1, 1, 0.2f}},
        {{1, 1, 0, 0}, {0, 0, 0, 0}},
        {{0, 0, 0, 1}, {1, 1, 1, 0.5f}},
    };
    for (const auto &c : cases) {
        // No expected component is -1, so one that is left unwritten fails the comparison.
        float shadow[4] = {-1, -1, -1, -1};
        gl_string_shadow_color(c.color, shadow);
        for (int i = 0; i < 4; i++)
            EXPECT_FLOAT_EQ(shadow[i], c.shadow[i])
                << c.color[0] << "," << c.color[1] << "," << c.color[2] << " component " << i;
    }
}

// ---------------------------------------------------------------- placement

TEST_F(TextPrintGl, CornerPlacementKeepsAFontAscentOfMargin)
{
    // Without a shadow, which would widen the ink box by a pixel on each side.
    TexFont *tf = font("dejavu sans 20", 0);
    const char *text = "Title";
    XCharStruct ext;
    texfont_layout(tf, text, 0, 0, nullptr, nullptr, &ext);
    XGlyphInfo g;
    // Xft's ink box for the 5 bytes of "Title" is the independent measure of where pixels should
    // appear. The layout's extents are needed only for the height of the baseline in the bottom
    // corner.
    XftTextExtentsUtf8(dpy, tf->font, reinterpret_cast<const FcChar8 *>(text), 5, &g);
    int a = tf->font->ascent;

    // The last two cases pass a size smaller than the real window. The picture is still read in
    // full, so the text must land within the lower left 400 by 200 pixels.
    static const struct {
        int position, width, height;
    } cases[] = {{1, W, H}, {0, W, H}, {3, W, H}, {2, W, H}, {2, 400, 200}, {1, 400, 200}};
    std::vector<TextImage> top_left;
    for (const auto &c : cases) {
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4f(1, 1, 1, 1);
        gl_string_print(tf, c.width, c.height, c.position, text);
        TextImage image = text_read_pixels(W, H);
        TextBox box = text_ink_box(image, 0, 40);
        ASSERT_FALSE(box.empty()) << c.position;
        int x = a;
        // The baseline, counted up from the bottom edge. At the top it lies two ascents down, one
        // for the margin and one for the letters: with an ascent of 19 in 720 rows that is row
        // 682. At the bottom the text's own ascent and descent lie below it.
        int y = c.position == 2 ? ext.ascent + ext.descent : c.height - 2 * a;
        EXPECT_NEAR(box.x0, x - g.x, 1) << c.position << " " << c.width;
        EXPECT_NEAR(box.x1, x - g.x + g.width - 1, 1) << c.position << " " << c.width;
        // Rows grow upwards here while g.y counts the rows from the top of the ink down to the
        // baseline. With the baseline at 682 and g.y 15, the top ink row is 696.
        EXPECT_NEAR(box.y1, y + g.y - 1, 1) << c.position << " " << c.width;
        EXPECT_NEAR(box.y0, y - (g.height - g.y), 1) << c.position << " " << c.width;
        // Only the full-size pictures of the top corner are kept, which are positions 1, 0 and 3
        // in that order.
        if (c.position != 2 && c.width == W)
            top_left.push_back(image);
    }
    ASSERT_EQ(top_left.size(), 3u);
    EXPECT_TRUE(top_left[0].rgba == top_left[1].rgba) << "position 0 is top-left";
    EXPECT_TRUE(top_left[0].rgba == top_left[2].rgba) << "position 3 is top-left";
}

// ---------------------------------------------------------------- shadow

static void count_against(const TextImage &image, int background, int *darker, int *brighter)
{
    *darker = *brighter = 0;
    // Sorts pixels into clearly darker and clearly brighter than the background. Those within 30
    // levels count as neither, so faint edges do not decide a test.
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) {
            int v = image.red(x, y);
            if (v < background - 30)
                ++*darker;
            if (v > background + 30)
                ++*brighter;
        }
}

// On a mid-grey background text and shadow fall on opposite sides: white text is brighter with a
// dark shadow, dark text the other way round. With the shadow off, only the text's own side may
// have pixels.
TEST_F(TextPrintGl, ShadowContrastsWithTheTextAndCanBeOmitted)
{
    static const struct {
        float grey;
        int drop_shadow;
        bool darker, brighter;
    } cases[] = {
        {1.0f, 1, true, true},
        {1.0f, 0, false, true},
        {0.2f, 1, true, true},
        {0.2f, 0, true, false},
    };
    for (int glsl = 0; glsl < 2; glsl++)
        for (const auto &c : cases) {
            TexFont *tf = font("dejavu sans bold 20", c.drop_shadow, glsl);
            glClearColor(0.5f, 0.5f, 0.5f, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            // Read back rather than computed, because 0.5 lies between two levels of an 8-bit
            // channel and may be stored as either.
            int background = text_read_pixels(1, 1).red(0, 0);
            glColor4f(c.grey, c.grey, c.grey, 1);
            gl_string_print(tf, W, H, 1, "Shadow");
            int darker, brighter;
            count_against(text_read_pixels(W, H), background, &darker, &brighter);
            std::string what = std::to_string(c.grey) + " shadow " + std::to_string(c.drop_shadow) +
                               " glsl " + std::to_string(glsl);
            EXPECT_EQ(darker > 0, c.darker) << what << ": " << darker;
            EXPECT_EQ(brighter > 0, c.brighter) << what << ": " << brighter;
        }
}

// Prints the same text without and with the shadow, on each path, and compares the ink boxes. The
// shadow must add one pixel to each edge, no more.
TEST_F(TextPrintGl, ShadowReachesOnePixelOutOnEverySide)
{
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    for (int glsl = 0; glsl < 2; glsl++) {
        TextBox boxes[2];
        for (int drop = 0; drop < 2; drop++) {
            TexFont *tf = font("dejavu sans 20", drop, glsl);
            glClear(GL_COLOR_BUFFER_BIT);
            int background = text_read_pixels(1, 1).red(0, 0);
            glColor4f(1, 1, 1, 1);
            gl_string_print(tf, W, H, 2, "Wide shadow");
            // The ink may be darker or brighter than the background, so the box with the shadow
            // includes both the white text and the dark rim.
            boxes[drop] = text_ink_box(text_read_pixels(W, H), background, 30);
            ASSERT_FALSE(boxes[drop].empty());
        }
        EXPECT_EQ(boxes[1].x0, boxes[0].x0 - 1) << "glsl " << glsl;
        EXPECT_EQ(boxes[1].x1, boxes[0].x1 + 1) << "glsl " << glsl;
        EXPECT_EQ(boxes[1].y0, boxes[0].y0 - 1) << "glsl " << glsl;
        EXPECT_EQ(boxes[1].y1, boxes[0].y1 + 1) << "glsl " << glsl;
    }
}

TEST_F(TextPrintGl, ShadowSitsDiagonallyBehindTheText)
{
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    for (int glsl = 0; glsl < 2; glsl++) {
        TextImage images[2];
        int background = 0;
        for (int drop = 0; drop < 2; drop++) {
            TexFont *tf = font("dejavu sans 40", drop, glsl);
            glClear(GL_COLOR_BUFFER_BIT);
            background = text_read_pixels(1, 1).red(0, 0);
            glColor4f(1, 1, 1, 1);
            gl_string_print(tf, W, H, 2, "I");
            images[drop] = text_read_pixels(W, H);
        }
        TextBox text = text_ink_box(images[0], background, 30);
        ASSERT_FALSE(text.empty());
        // Only offsets on the diagonals reach the corners just outside a bar.
        const int corners[4][2] = {{text.x0 - 1, text.y0 - 1}, {text.x0 - 1, text.y1 + 1},
                                   {text.x1 + 1, text.y1 + 1}, {text.x1 + 1, text.y0 - 1}};
        for (const auto &c : corners) {
            // Compared with the same pixel printed without a shadow, not with the background, so
            // that smoothing at the bar's edge does not count as shadow.
            EXPECT_LT(images[1].red(c[0], c[1]), images[0].red(c[0], c[1]) - 30)
                << "glsl " << glsl << " corner " << c[0] << "," << c[1];
        }
        // The text is drawn last, over its shadow.
        int full = 0;
        // Pixels that the text covers fully are 255 without a shadow and must stay 255 with it. A
        // shadow drawn after the text would darken them.
        for (int y = text.y0; y <= text.y1; y++)
            for (int x = text.x0; x <= text.x1; x++)
                if (images[0].red(x, y) == 255) {
                    full++;
                    EXPECT_EQ(images[1].red(x, y), 255) << "glsl " << glsl << " at " << x << "," << y;
                }
        // Makes sure the loop above had pixels to check.
        EXPECT_GT(full, 20) << "glsl " << glsl;
    }
}

TEST_F(TextPrintGl, FaintTextIsNotDrawnOnEitherPath)
{
    for (int glsl = 0; glsl < 2; glsl++) {
        TexFont *tf = font("dejavu sans 20", 1, glsl);
        // White at alpha 0.01 would blend to about level 3 on black (255 * 0.01 = 2.55). An empty
        // picture at that alpha therefore shows a cutoff, not just rounding to zero.
        for (float alpha : {0.01f, 0.005f, 0.0f}) {
            glClear(GL_COLOR_BUFFER_BIT);
            glColor4f(1, 1, 1, alpha);
            gl_string_print(tf, W, H, 1, "Faint");
            EXPECT_TRUE(text_ink_box(text_read_pixels(W, H), 0, 0).empty())
                << "alpha " << alpha << " glsl " << glsl;
        }
        // Confirms that the prints took the path meant. A font that had fallen back to fixed
        // function would make the second round repeat the first.
        EXPECT_EQ(tf->shaders_on, glsl);
        glClear(GL_COLOR_BUFFER_BIT);
        // Just above the cutoff the text has to show, at about level 13.
        glColor4f(1, 1, 1, 0.05f);
        gl_string_print(tf, W, H, 1, "Faint");
        EXPECT_FALSE(text_ink_box(text_read_pixels(W, H), 0, 0).empty()) << "glsl " << glsl;
    }
}

// ---------------------------------------------------------------- both paths

static TextImage print_white(TexFont *tf, int width, int height, const char *text, int position)
{
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1, 1, 1, 1);   // a core profile has no current colour: white there too
    // glColor4f raises an error on a core profile. It is cleared here, so the caller's later check
    // sees only errors from the printing.
    glGetError();
    gl_string_print(tf, width, height, position, text);
    return text_read_pixels(width, height);
}

// Two pictures count as the same drawing if their ink boxes agree within a pixel and the red
// levels differ little, both at the worst pixel and in total.
static void expect_same_drawing(const TextImage &a, const TextImage &b, const char *what)
{
    TextBox ba = text_ink_box(a, 0, 60), bb = text_ink_box(b, 0, 60);
    // Two blank pictures would agree perfectly, so the first one must have ink.
    ASSERT_FALSE(ba.empty()) << what;
    EXPECT_NEAR(ba.x0, bb.x0, 1) << what;
    EXPECT_NEAR(ba.x1, bb.x1, 1) << what;
    EXPECT_NEAR(ba.y0, bb.y0, 1) << what;
    EXPECT_NEAR(ba.y1, bb.y1, 1) << what;
    int worst = 0;
    long total = 0;
    for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++) {
            int d = std::abs(a.red(x, y) - b.red(x, y));
            worst = std::max(worst, d);
            total += d;
        }
    // Only the mipmap builders differ between the paths.
    EXPECT_LE(worst, 8) << what;
    // The limit per pixel alone would let a small difference spread over the whole picture. In
    // total only 250 pixels could be off by the full 8.
    EXPECT_LE(total, 2000) << what;
}

// Prints one text three ways, with fixed function, with shaders in a compatibility context and
// with shaders in a core one. The fixed-function picture is the reference for the other two. The
// text has a tab, a subscript and an empty line, so the pen moves in both directions.
TEST(TextPrintPaths, ShaderPathDrawsWhereTheFixedFunctionPathDoes)
{
    Display *dpy = text_gl_display();
    const int w = 400, h = 120;
    const char *text = "Engine 42\tH[2]O\n\ndone";
    for (int position : {1, 2}) {
        TextImage fixed, compat_glsl, core_glsl;
        {
            TextGl gl;
            ASSERT_TRUE(gl.open(dpy, w, h, TEXT_GL_COMPAT));
            TexFont *plain = text_font_make(dpy, "dejavu sans 14", 30, 1, 0);
            TexFont *glsl = text_font_make(dpy, "dejavu sans 14", 30, 1, 1);
            fixed = print_white(plain, w, h, text, position);
            compat_glsl = print_white(glsl, w, h, text, position);
            EXPECT_EQ(plain->shaders_on, 0);
            // Asserts which path each font took; if the shaders had failed to build, the
            // comparison would set fixed function against itself.
            EXPECT_EQ(glsl->shaders_on, 1);
            EXPECT_EQ(glsl->use_vertex_array, 0);
            // The fonts hold GL objects, so they are freed while their context still exists,
            // before gl leaves its scope.
            texfont_free(plain);
            texfont_free(glsl);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
        {
            TextGl gl;
            ASSERT_TRUE(gl.open(dpy, w, h, TEXT_GL_CORE33));
            TexFont *glsl = text_font_make(dpy, "dejavu sans 14", 30, 1, 1);
            core_glsl = print_white(glsl, w, h, text, position);
            EXPECT_EQ(glsl->shaders_on, 1);
            // A core profile draws only with a vertex array object bound, so the font must have
            // made one here. The compatibility context above does without.
            EXPECT_EQ(glsl->use_vertex_array, 1);
            EXPECT_NE(glsl->vertex_array, 0u);
            texfont_free(glsl);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
        expect_same_drawing(fixed, compat_glsl, position == 1 ? "compat, top" : "compat, bottom");
        expect_same_drawing(fixed, core_glsl, position == 1 ? "core, top" : "core, bottom");
    }
}

TEST_F(TextPrintGl, ShaderProjectionIsTheOrthoOfTheWindowOrTheIdentity)
{
    // Without the shadow the text is drawn at one offset only, so the matrix read back is that of
    // the text itself.
    TexFont *tf = font("dejavu sans 14", 0, 1);
    static const struct {
        int width, height;
    } cases[] = {{W, H}, {0, H}, {W, 0}, {0, 0}, {300, 100}};
    for (const auto &c : cases) {
        gl_string_print(tf, c.width, c.height, 1, "Matrix");
        // Fatal, because the uniform below can be read only from a program that was built.
        ASSERT_EQ(tf->shaders_on, 1);
        float got[16];
        // A program keeps its uniforms after drawing, so the matrix used by the print can still be
        // read here.
        glGetUniformfv(tf->program, tf->proj_mat_location, got);
        float want[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        if (c.width && c.height) {
            // Column by column, with the translation last. For width 300, x 0 maps to -1 and x 300
            // to 300 * 2 / 300 - 1 = 1. A zero width or height would divide by zero, and there the
            // identity stays.
            float ortho[16] = {2.0f / c.width, 0, 0, 0, 0, 2.0f / c.height, 0, 0,
                               0, 0, -1, 0, -1, -1, 0, 1};
            mat4_multiply(want, ortho);
        }
        // The same top-left placement as on the fixed-function path, applied after the projection.
        // With height 0 the offset is simply minus two ascents.
        mat4_translate(want, float(tf->font->ascent), float(c.height - 2 * tf->font->ascent));
        for (int i = 0; i < 16; i++)
            EXPECT_FLOAT_EQ(got[i], want[i]) << c.width << "x" << c.height << " at " << i;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.width << "x" << c.height;
    }
}

// ---------------------------------------------------------------- state

struct GlState {
    GLboolean depth, cull, texture_2d, gen_s, gen_t, fog, blend, alpha_test, lighting;
    // The polygon mode has two entries, front and back, because GL keeps and returns them
    // separately.
    GLint viewport[4], polygon_mode[2], front_face, blend_dst, texture, matrix_mode, program;
    // The stack depths show a push without its pop, or the reverse, even when the matrix on top
    // happens to be right.
    GLint modelview_depth, projection_depth, texture_depth;
    GLfloat modelview[16], projection[16], texture_matrix[16], color[4];

    // Takes a snapshot with queries only, so reading changes nothing and can be done right before
    // and right after a print.
    static GlState read()
    {
        GlState s;
        s.depth = glIsEnabled(GL_DEPTH_TEST);
        s.cull = glIsEnabled(GL_CULL_FACE);
        s.texture_2d = glIsEnabled(GL_TEXTURE_2D);
        s.gen_s = glIsEnabled(GL_TEXTURE_GEN_S);
        s.gen_t = glIsEnabled(GL_TEXTURE_GEN_T);
        s.fog = glIsEnabled(GL_FOG);
        s.blend = glIsEnabled(GL_BLEND);
        s.alpha_test = glIsEnabled(GL_ALPHA_TEST);
        s.lighting = glIsEnabled(GL_LIGHTING);
        glGetIntegerv(GL_VIEWPORT, s.viewport);
        glGetIntegerv(GL_POLYGON_MODE, s.polygon_mode);
        glGetIntegerv(GL_FRONT_FACE, &s.front_face);
        glGetIntegerv(GL_BLEND_DST, &s.blend_dst);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
        glGetIntegerv(GL_MATRIX_MODE, &s.matrix_mode);
        glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &s.modelview_depth);
        glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &s.projection_depth);
        glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &s.texture_depth);
        glGetFloatv(GL_MODELVIEW_MATRIX, s.modelview);
        glGetFloatv(GL_PROJECTION_MATRIX, s.projection);
        glGetFloatv(GL_TEXTURE_MATRIX, s.texture_matrix);
        glGetFloatv(GL_CURRENT_COLOR, s.color);
        return s;
    }
};

// Names each piece of state in its own message, so that a failure tells which one was not
// restored.
static void expect_same_state(const GlState &a, const GlState &b, const std::string &what)
{
    EXPECT_EQ(a.depth, b.depth) << what << ": depth test";
    EXPECT_EQ(a.cull, b.cull) << what << ": culling";
    EXPECT_EQ(a.texture_2d, b.texture_2d) << what << ": texturing";
    EXPECT_EQ(a.gen_s, b.gen_s) << what << ": gen s";
    EXPECT_EQ(a.gen_t, b.gen_t) << what << ": gen t";
    EXPECT_EQ(a.fog, b.fog) << what << ": fog";
    EXPECT_EQ(a.blend, b.blend) << what << ": blend";
    EXPECT_EQ(a.alpha_test, b.alpha_test) << what << ": alpha test";
    EXPECT_EQ(a.lighting, b.lighting) << what << ": lighting";
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(a.viewport[i], b.viewport[i]) << what << ": viewport " << i;
    EXPECT_EQ(a.polygon_mode[0], b.polygon_mode[0]) << what << ": front polygon mode";
    EXPECT_EQ(a.polygon_mode[1], b.polygon_mode[1]) << what << ": back polygon mode";
    EXPECT_EQ(a.front_face, b.front_face) << what << ": front face";
    EXPECT_EQ(a.blend_dst, b.blend_dst) << what << ": blend destination";
    EXPECT_EQ(a.texture, b.texture) << what << ": bound texture";
    EXPECT_EQ(a.matrix_mode, b.matrix_mode) << what << ": matrix mode";
    EXPECT_EQ(a.program, b.program) << what << ": program";
    EXPECT_EQ(a.modelview_depth, b.modelview_depth) << what << ": modelview stack";
    EXPECT_EQ(a.projection_depth, b.projection_depth) << what << ": projection stack";
    EXPECT_EQ(a.texture_depth, b.texture_depth) << what << ": texture stack";
    // Matrices are compared exactly: a restored matrix has the same bits, whereas one undone by an
    // inverse would show rounding.
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(a.modelview[i], b.modelview[i]) << what << ": modelview " << i;
        EXPECT_EQ(a.projection[i], b.projection[i]) << what << ": projection " << i;
        EXPECT_EQ(a.texture_matrix[i], b.texture_matrix[i]) << what << ": texture matrix " << i;
    }
    for (int i = 0; i < 4; i++)
        EXPECT_FLOAT_EQ(a.color[i], b.color[i]) << what << ": colour " << i;
}

// Gives GL a state unlike what printing needs, so a piece that is changed and not put back shows
// up. The flags switch depth test, culling and texturing singly and the rest as a group.
static void set_caller_state(bool depth, bool cull, bool texture, bool extras, GLuint bound)
{
    auto set = [](GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); };
    set(GL_DEPTH_TEST, depth);
    set(GL_CULL_FACE, cull);
    set(GL_TEXTURE_2D, texture);
    for (GLenum cap : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_FOG, GL_BLEND, GL_ALPHA_TEST, GL_LIGHTING})
        set(cap, extras);
    // Neither the origin nor the size matches the window passed to the print, so a viewport left
    // by the print is noticed.
    glViewport(10, 20, 300, 150);
    glPolygonMode(GL_FRONT, extras ? GL_LINE : GL_FILL);
    // Unlike either front mode, so restoring both faces from one saved value would fail.
    glPolygonMode(GL_BACK, GL_POINT);
    glFrontFace(extras ? GL_CW : GL_CCW);
    glBlendFunc(GL_SRC_ALPHA, extras ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, bound);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1, 1, -1, 1, 1, 10);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(2, 3, 1);
    // Filled last, so the modelview mode is the one the caller leaves selected.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1, 2, -5);
    glRotatef(30, 0, 1, 0);
    glColor4f(0.3f, 0.6f, 0.9f, 0.8f);
}

TEST_F(TextPrintGl, EverySavedPieceOfStateIsPutBack)
{
    GLuint bound;
    // Only reserves a name; the first bind makes it a texture. Being nonzero, it tells a restored
    // binding from one merely reset to 0.
    glGenTextures(1, &bound);
    for (int glsl = 0; glsl < 2; glsl++) {
        TexFont *tf = font("dejavu sans 16", 1, glsl);
        for (const char *text : {"State [2]kept\tok", ""}) {
            for (int bits = 0; bits < 16; bits++) {
                // Four bits give the 16 combinations: 5, binary 0101, turns on depth test and
                // texturing and leaves culling and the extras off.
                bool depth = bits & 1, cull = bits & 2, texture = bits & 4, extras = bits & 8;
                // Set again for each round, since a print changes the blending state and the next
                // round would otherwise start from that.
                set_caller_state(depth, cull, texture, extras, bound);
                GlState before = GlState::read();
                gl_string_print(tf, W, H, bits & 1 ? 1 : 2, text);
                EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
                GlState after = GlState::read();
                // The blend function is the text's own afterwards, by design.
                EXPECT_EQ(after.blend_dst, GL_ONE_MINUS_SRC_ALPHA);
                // Checked on its own just above, then made equal so that the full comparison does
                // not report a known change.
                after.blend_dst = before.blend_dst;
                // An empty text on the shader path must leave blending alone, so that case goes
                // into the comparison unadjusted.
                if (glsl && *text) {
                    // The shader path leaves blending off, whatever it was.
                    EXPECT_FALSE(after.blend);
                    after.blend = before.blend;
                }
                std::string what = std::string(glsl ? "shader" : "fixed") + " \"" + text + "\" depth " +
                                   std::to_string(depth) + " cull " + std::to_string(cull) +
                                   " texture " + std::to_string(texture) + " extras " +
                                   std::to_string(extras);
                expect_same_state(before, after, what);
                GLint src;
                glGetIntegerv(GL_BLEND_SRC, &src);
                EXPECT_EQ(src, GL_SRC_ALPHA) << what;
            }
        }
        EXPECT_EQ(tf->shaders_on, glsl);
    }
    glDeleteTextures(1, &bound);
}

// Compares whole pictures, so a stray pixel in any channel counts, for both corners and on both
// paths.
TEST_F(TextPrintGl, EmptyTextChangesNoPixels)
{
    for (int glsl = 0; glsl < 2; glsl++) {
        TexFont *tf = font("dejavu sans 16", 1, glsl);
        glClearColor(0.25f, 0.5f, 0.75f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        TextImage before = text_read_pixels(W, H);
        glColor4f(1, 1, 1, 1);
        gl_string_print(tf, W, H, 1, "");
        gl_string_print(tf, W, H, 2, "");
        TextImage after = text_read_pixels(W, H);
        EXPECT_TRUE(before.rgba == after.rgba) << "glsl " << glsl;
        // An empty text must not take a cache entry either, where it could push out a string that
        // is really drawn.
        EXPECT_EQ(tf->cache, nullptr);
    }
}

// A window can have no width, no height or neither. Printing into it must raise no GL error and
// restore the state, with and without text.
TEST_F(TextPrintGl, EmptyWindowLeavesNoErrorBehind)
{
    for (int glsl = 0; glsl < 2; glsl++) {
        TexFont *tf = font("dejavu sans 16", 1, glsl);
        for (const char *text : {"", "text"}) {
            GlState before = GlState::read();
            gl_string_print(tf, 0, 0, 1, text);
            gl_string_print(tf, 0, H, 2, text);
            gl_string_print(tf, W, 0, 1, text);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "glsl " << glsl << " \"" << text << "\"";
            GlState after = GlState::read();
            // Blend function and blending are the two things a print may leave changed, so they
            // are taken out of the comparison.
            after.blend_dst = before.blend_dst;
            after.blend = before.blend;
            expect_same_state(before, after, "empty window");
        }
    }
}

TEST_F(TextPrintGl, WithoutPreferenceNoShaderIsEverMade)
{
    TexFont *tf = font("dejavu sans 16", 1, 0);
    for (int i = 0; i < 3; i++)
        gl_string_print(tf, W, H, 1, "fixed");
    // Zero here means no attempt was made, which a program name of 0 alone would not tell from a
    // failed build.
    EXPECT_EQ(tf->shaders_tried, 0);
    EXPECT_EQ(tf->program, 0u);
    EXPECT_EQ(tf->vertex_buffer, 0u);
    // GL cannot list its objects, so the low names are probed one by one. Shaders and programs
    // share one set of names, hence both questions for each.
    for (GLuint name = 1; name < 64; name++) {
        EXPECT_FALSE(glIsShader(name)) << name;
        EXPECT_FALSE(glIsProgram(name)) << name;
    }
}
