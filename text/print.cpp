/*
 * Draws a string in a corner of a picture, in the current GL colour and usually over a soft
 * shadow. gl_string_print_in refreshes the font, sets up a projection with one unit per pixel,
 * measures the text, records the area it will damage and then calls texfont_draw_string once for
 * each pass. The transform lives in a local matrix when the font's GLSL program is on, and
 * otherwise on the fixed-function matrix stacks. The refresh must come before any measuring, since
 * it may change the font's size, and the shaders must be built before the first string is
 * rendered.
 */
#define GL_GLEXT_PROTOTYPES
#include "text/print.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>

#include "gl/damage.h"
#include "gl/gl_enable.h"
#include "text/shader.h"
#include "text/texfont.h"

// Column-major: row i, column j at 4j + i.
void mat4_multiply(float a[16], const float b[16])
{
    // The product a * b is gathered apart, because each element of a is still needed for other
    // elements of the result.
    float r[16];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            float sum = 0;
            for (int k = 0; k < 4; k++)
                sum += a[4 * k + i] * b[4 * j + k];
            r[4 * j + i] = sum;
        }
    memcpy(a, r, sizeof r);
}

void mat4_translate(float m[16], float x, float y)
{
    // Same as multiplying by a translation on the right, so x and y are in the units m already
    // maps from. With m[0] = 2/800 and m[12] = -1, an x of 400 moves m[12] to 0, the middle of the
    // picture.
    for (int i = 0; i < 4; i++)
        m[12 + i] += m[i] * x + m[4 + i] * y;
}

static void mat4_identity(float m[16])
{
    memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1;
}

static void mat4_rotate_z(float m[16], float degrees)
{
    float r[16];
    mat4_identity(r);
    float a = degrees * float(M_PI / 180.0);
    // Positive angles turn counterclockwise; the rotation applies before whatever m already holds.
    r[0] = std::cos(a);
    r[1] = std::sin(a);
    r[4] = -std::sin(a);
    r[5] = std::cos(a);
    mat4_multiply(m, r);
}

void gl_string_shadow_color(const float color[4], float shadow[4])
{
    // The weights add up to 1, so white gives 1 and black 0. Pure green gives 0.7152 and a black
    // shadow, pure red 0.2126 and a white one.
    double luminance = 0.2126 * color[0] + 0.7152 * color[1] + 0.0722 * color[2];
    float grey = luminance > 0.4 ? 0 : 1;
    shadow[0] = shadow[1] = shadow[2] = grey;
    shadow[3] = 0.5f * color[3];
}

static void discard_gl_errors(void)
{
    // Empties the error queue so that a later glGetError speaks only of later calls. The bound
    // ends the loop when an error never clears.
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; i++)
        ;
}

int gl_string_top_depth(TexFont *tf, const char *text)
{
    // Without a sink this only measures. With a font ascent of 15 and a text reaching 4 below its
    // first baseline the depth is 34.
    XCharStruct ext;
    texfont_layout_runs(tf, text, 0, 0, nullptr, nullptr, &ext);
    // The first baseline lies two ascents below the top (print below).
    return 2 * texfont_ascent(tf) + ext.descent;
}

void gl_string_print(TexFont *tf, int width, int height, int position, const char *text)
{
    gl_string_print_in(tf, 0, 0, width, height, position, text);
}

void gl_string_print_in(TexFont *tf, int picture_x, int picture_y, int width, int height,
                        int position, const char *text)
{
    // The window may have moved to where sizes differ (an output of another
    // scale) since the font was opened.
    texfont_refresh(tf);
    GLfloat color[4] = {1, 1, 1, 1};
    bool culling = glIsEnabled(GL_CULL_FACE);
    bool depth_test = glIsEnabled(GL_DEPTH_TEST);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // An error left by the caller would otherwise make the check below reject a valid current
    // colour.
    discard_gl_errors();
    GLfloat current[4];
    glGetFloatv(GL_CURRENT_COLOR, current);
    // NOTE: a core profile has no current colour; the text stays white there.
    if (glGetError() == GL_NO_ERROR)
        memcpy(color, current, sizeof color);

    GLfloat shadow[4];
    gl_string_shadow_color(color, shadow);

    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // All passes lie at z = 0, so a GL_LESS depth test would reject the text over its own shadow,
    // and the scene could hide both.
    glDisable(GL_DEPTH_TEST);

    // Tried once, here, because a GL context must be current. render_string picks the texture
    // format by shaders_on, so this has to precede the first draw; when the build fails the
    // fixed-function path is used.
    if (!tf->shaders_tried && tf->prefers_glsl)
        texfont_shaders_build(tf);
    bool shaders = tf->shaders_on;

    bool texture_2d = false, gen_s = false, gen_t = false, fog = false;
    GLint polygon_mode[2] = {GL_FILL, GL_FILL};
    if (shaders) {
        glUseProgram(tf->program);
        glActiveTexture(GL_TEXTURE0);
        glUniform1i(tf->tex_sampler_location, 0);
    } else {
        // Texture coordinate generation would replace the quad's own coordinates and fog would
        // tint the text, so both are saved and switched off.
        texture_2d = glIsEnabled(GL_TEXTURE_2D);
        gen_s = glIsEnabled(GL_TEXTURE_GEN_S);
        gen_t = glIsEnabled(GL_TEXTURE_GEN_T);
        fog = glIsEnabled(GL_FOG);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisable(GL_CULL_FACE);
        glDisable(GL_FOG);
        gl_enable(GL_TEXTURE_2D);
        // The query returns two values, front and back. Back faces are culled while the text is
        // drawn, so only the front mode matters.
        glGetIntegerv(GL_POLYGON_MODE, polygon_mode);
        glPolygonMode(GL_FRONT, GL_FILL);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
    }

    glViewport(picture_x, picture_y, width, height);

    float m[16];
    mat4_identity(m);
    if (shaders) {
        if (width != 0 && height != 0) {
            float ortho[16];
            // The same mapping as the glOrtho call below: with a width of 800, x = 0 goes to -1
            // and x = 800 to 800 * 0.0025 - 1 = 1. An empty picture keeps the identity and avoids
            // a division by zero.
            mat4_identity(ortho);
            ortho[0] = 2.0f / float(width);
            ortho[5] = 2.0f / float(height);
            ortho[10] = -1;
            ortho[12] = -1;
            ortho[13] = -1;
            ortho[14] = -0.0f;
            mat4_multiply(m, ortho);
        }
    } else if (width != 0 && height != 0) {
        // NOTE: glOrtho refuses an empty box with an error the caller would
        // inherit; nothing shows in an empty viewport anyway.
        glMatrixMode(GL_PROJECTION);
        glOrtho(0, width, 0, height, -1, 1);
        glMatrixMode(GL_MODELVIEW);
    }

    XCharStruct ext;
    texfont_layout_runs(tf, text, 0, 0, nullptr, nullptr, &ext);
    // About one font ascent of margin from the corner's two edges.
    int ascent = texfont_ascent(tf);
    int x = ascent;
    // y is the first baseline, counted up from the bottom edge. At the bottom, ink 14 above and 4
    // below the baseline puts it at 18; at the top, a height of 600 and a font ascent of 15 put it
    // at 570.
    int y = position == PRINT_BOTTOM_LEFT ? ext.ascent + ext.descent : height - 2 * ascent;

    // The ink's extents, with the shadow's pixel and a filtered edge around.
    const int pad = 3;
    gl_damage_add_current(GlRect{picture_x + x + (ext.lbearing < 0 ? ext.lbearing : 0) - pad,
                                 picture_y + y - ext.descent - pad,
                                 (ext.rbearing > ext.width ? ext.rbearing : ext.width) -
                                     (ext.lbearing < 0 ? ext.lbearing : 0) + 2 * pad,
                                 ext.ascent + ext.descent + 2 * pad});

    if (shaders) {
        mat4_translate(m, float(x), float(y));
        mat4_rotate_z(m, 0);
        glUniform4fv(tf->font_color_location, 1, shadow);
    } else {
        glTranslatef(float(x), float(y), 0);
        glRotatef(0, 0, 0, 1);
        glColor4fv(shadow);
    }

    // Four diagonal shadow passes, then the text itself, last so that it lies on top. Without a
    // shadow the loop starts at the last entry.
    static const int offsets[5][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}, {0, 0}};
    for (int i = tf->drop_shadow ? 0 : 4; i < 5; i++) {
        int dx = offsets[i][0], dy = offsets[i][1];
        if (dx == 0 && dy == 0) {
            if (shaders)
                glUniform4fv(tf->font_color_location, 1, color);
            else
                glColor4fv(color);
        }
        if (shaders) {
            // Each pass shifts a copy, so that the offsets do not add up from one pass to the
            // next.
            float at[16];
            memcpy(at, m, sizeof at);
            mat4_translate(at, float(dx), float(dy));
            glUniformMatrix4fv(tf->proj_mat_location, 1, GL_FALSE, at);
        } else {
            glPushMatrix();
            glTranslatef(float(dx), float(dy), 0);
        }
        if (*text)
            texfont_draw_string(tf, text);
        if (!shaders)
            glPopMatrix();
    }

    if (shaders) {
        glUseProgram(0);
    } else {
        // texfont_draw_string leaves the modelview matrix selected, so this pop undoes the second
        // push and the projection follows.
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        if (texture_2d)
            gl_enable(GL_TEXTURE_2D);
        else
            glDisable(GL_TEXTURE_2D);
        if (gen_s)
            gl_enable(GL_TEXTURE_GEN_S);
        if (gen_t)
            gl_enable(GL_TEXTURE_GEN_T);
        if (fog)
            gl_enable(GL_FOG);
        glPolygonMode(GL_FRONT, GLenum(polygon_mode[0]));
    }

    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    // texfont_draw_string returns with culling off, so it only ever has to be switched on again.
    if (culling)
        gl_enable(GL_CULL_FACE);
    if (depth_test)
        gl_enable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
}
