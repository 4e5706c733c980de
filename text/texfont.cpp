/*
 * Lays out strings, renders each into a texture of its own, caches the textures and draws them as
 * quads. texfont_load_for opens a font through the platform's rasteriser; texfont_draw_string then
 * takes an entry from cache_entry, has render_string fill it if it is new or recycled, and draws
 * it through the shader or the fixed-function path as shaders_on says. The cache is a list in the
 * TexFont with the latest used entry first, and an entry whose text is null has yet to be
 * rendered. Drawing and clearing the cache need a current GL context.
 */
#define GL_GLEXT_PROTOTYPES
#include "text/texfont.h"

#include <GL/glext.h>
#include <GL/glu.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/platform.h"
#include "common/report.h"
#include "common/settings.h"
#include "gl/gl_check.h"
#include "gl/gl_enable.h"
#include "text/font.h"

// Does not return, so the code after a failed allocation check may use the pointer.
static void out_of_memory(void)
{
    report("texture font: out of memory\n");
    exit(1);
}

// The font specification the setting gives, or the default for it.
static char *texfont_spec(Display *dpy, const char *resource)
{
    // The caller frees the result, which can be null when strdup fails.
    char *spec = resource_string(dpy, resource, "Font");
    if (spec)
        return spec;
    return strdup(strcmp(resource, "fpsFont") == 0 ? "monospace bold 18" : "sans-serif 18");
}

static const TexFontRasteriser *rasteriser_of(const TexFont *tf)
{
    // The rasteriser stored at load time goes first, so a font is measured, rendered and closed by
    // the one that opened it.
    return tf->rasteriser ? tf->rasteriser : platform->text_rasteriser;
}

TexFont *texfont_load(Display *dpy, const char *resource)
{
    return texfont_load_for(dpy, resource, 0);
}

TexFont *texfont_load_for(Display *dpy, const char *resource, int picture_height)
{
    char *spec = texfont_spec(dpy, resource);
    int cache_size = resource_int(dpy, "texFontCacheSize", "Integer");
    if (cache_size <= 0)
        cache_size = 30;
    bool fps = strcmp(resource, "fpsFont") == 0;

    // The zeroes matter: they stand for an empty cache, no GL names and shaders not yet tried.
    auto *tf = static_cast<TexFont *>(calloc(1, sizeof(TexFont)));
    if (!tf)
        out_of_memory();
    tf->display = dpy;
    tf->picture_height = picture_height;
    tf->rasteriser = platform->text_rasteriser;
    // The rasteriser receives the font itself, so the display, the picture height and the
    // rasteriser are filled in before. A failure returns null to the caller; no GL object exists
    // yet, so a plain free is enough.
    bool opened = spec && tf->rasteriser->open(tf, spec);
    free(spec);
    if (!opened) {
        free(tf);
        return nullptr;
    }
    // The meter's text changes every second: keeping old ones is no use.
    tf->cache_size = fps ? 0 : cache_size;
    tf->drop_shadow = !resource_bool(dpy, "texFontOmitDropShadow", "Boolean");
    tf->prefers_glsl = resource_bool(dpy, "prefersGLSL", "PrefersGLSL") ? 1 : 0;
    // 0 is a valid location, so the zeroes from calloc would not mean "none".
    tf->vertex_coord_location = -1;
    tf->vertex_tex_location = -1;
    tf->proj_mat_location = -1;
    tf->font_color_location = -1;
    tf->tex_sampler_location = -1;
    return tf;
}

void texfont_report_missing(Display *dpy, const char *resource)
{
    char *spec = texfont_spec(dpy, resource);
    font_report_missing(resource, spec);
    free(spec);
}

static void cache_clear(TexFont *tf)
{
    // The next pointer is read before its entry is freed.
    TexFontCacheEntry *next;
    for (TexFontCacheEntry *e = tf->cache; e; e = next) {
        next = e->next;
        glDeleteTextures(1, &e->texture);
        free(e->text);
        free(e);
    }
    tf->cache = nullptr;
}

void texfont_free(TexFont *tf)
{
    if (!tf)
        return;
    cache_clear(tf);
    rasteriser_of(tf)->close(tf);
    if (tf->shaders_on && tf->shaders_tried && tf->program) {
        // GL puts off deleting a program that is still in use, so it is released first.
        glUseProgram(0);
        glDeleteProgram(tf->program);
    }
    // NOTE: the buffers and the vertex array exist also when the program
    // was dropped for a missing location.
    if (tf->use_vertex_array && tf->vertex_array)
        glDeleteVertexArrays(1, &tf->vertex_array);
    GLuint buffers[3] = {tf->vertex_buffer, tf->texcoord_buffer, tf->index_buffer};
    for (GLuint buffer : buffers)
        if (buffer)
            glDeleteBuffers(1, &buffer);
    free(tf);
}

static short clamp16(int v)
{
    // XCharStruct holds shorts: a width of 40000 becomes 32767 instead of wrapping to a negative
    // number.
    return short(std::clamp(v, int(SHRT_MIN), int(SHRT_MAX)));
}

int texfont_ascent(const TexFont *tf)
{
    return rasteriser_of(tf)->ascent(tf);
}

// Cuts the text into segments at newlines, tabs and lowering brackets, measures each and passes it
// to the sink if there is one. "H[2]O" gives H, a lowered 2 and O without the brackets, while
// "a[i]" keeps them, as no digit follows. Here y grows downwards. The extents are relative to the
// first baseline and do not include x and y, which shift only what the sink gets.
void texfont_layout_runs(TexFont *tf, const char *text, int x, int y, TexFontRunSink sink,
                         void *data, XCharStruct *extents)
{
    const TexFontRasteriser *r = rasteriser_of(tf);
    // An ascent of 18 and a descent of 7 give a line of 25, a half line of 12 and a drop of 7,
    // both rounded down.
    int line_height = r->ascent(tf) + r->descent(tf);
    int half_line = line_height / 2;
    int drop = int(0.3 * double(line_height));
    int line = 0, pen = 0, tab = 0;
    bool lowered = false;
    // Starting from 0 means that an empty text measures 0 throughout, lbearing is never positive
    // and the other extents are never negative.
    short lbearing = 0, rbearing = 0, width = 0, ascent = 0, descent = 0;

    const char *segment = text;
    for (const char *p = text;; p++) {
        char c = *p;
        bool ends = c == '\0' || c == '\n' || c == '\t' ||
                    (c == '[' && p[1] >= '0' && p[1] <= '9') || (c == ']' && lowered);
        if (!ends)
            continue;

        // Two separators in a row leave an empty segment, which is neither measured nor passed on.
        if (p > segment) {
            int len = int(p - segment);
            XGlyphInfo g;
            r->extents(tf, segment, len, &g);
            int v = line + (lowered ? drop : 0);
            rbearing = std::max(rbearing, clamp16(pen + g.width - g.x));
            lbearing = std::min(lbearing, clamp16(pen - g.x));
            width = std::max(width, clamp16(pen + g.xOff));
            ascent = std::max(ascent, clamp16(g.y - v));
            descent = std::max(descent, clamp16(g.height - g.y + v));
            if (sink)
                sink(tf, data, x + pen, y + v, segment, len);
            // The pen moves by the advance and not by the ink's width, so trailing spaces count.
            pen += g.xOff;
        }

        if (c == '\0')
            break;
        // In "a\n\nb" the first newline adds 25 and the second 12, which puts b at 37. The p >
        // text test keeps p[-1] inside the string, so a leading newline counts as a full line. A
        // newline also ends lowering.
        if (c == '\n') {
            // An empty line takes half the height of a full one.
            line += p > text && p[-1] == '\n' ? half_line : line_height;
            pen = 0;
            lowered = false;
        } else if (c == '\t') {
            // Measured at the first tab and reused after it. A stop is at least 7 wide, so the
            // division below cannot be by zero.
            if (!tab) {
                XGlyphInfo m;
                r->extents(tf, "m", 1, &m);
                tab = 7 * std::max(1, int(m.xOff));
            }
            // Goes to the next stop strictly to the right: with stops every 70, a pen at 75 moves
            // to 140, and so does one at exactly 70.
            pen = tab * ((pen + tab) / tab);
        } else if (c == '[') {
            lowered = true;
        } else {
            lowered = false;
        }
        segment = p + 1;
    }

    if (extents) {
        extents->lbearing = lbearing;
        extents->rbearing = rbearing;
        extents->width = width;
        extents->ascent = ascent;
        extents->descent = descent;
        extents->attributes = 0;
    }
}

// Rounds both sides up to powers of two, then halves them together until they fit. A string of 300
// x 20 with a limit of 256 starts at 512 x 32 and ends at 256 x 16 with step 2, so that each texel
// stands for 2 x 2 pixels.
void texfont_texture_size(int w, int h, int max_size, int *tex_w, int *tex_h, int *step)
{
    int tw = 1, th = 1;
    while (tw < w)
        tw <<= 1;
    while (th < h)
        th <<= 1;
    // A limit of 0, as left by a failed query, would keep the loop below running forever, since
    // the sides stop at 1.
    if (max_size < 1)
        max_size = 1;
    int s = 1;
    // NOTE: neither side may reach 0, or the texture would cover nothing.
    while (max_size < std::max(tw, th)) {
        tw = std::max(1, tw / 2);
        th = std::max(1, th / 2);
        s *= 2;
    }
    *tex_w = tw;
    *tex_h = th;
    *step = s;
}

// The entry to draw text with, moved to the front of the cache.
static TexFontCacheEntry *cache_entry(TexFont *tf, const char *text)
{
    // Returns either the entry that already holds this text or one with null text, which the
    // caller must render and then label.
    TexFontCacheEntry *e, *prev = nullptr;
    int n = 0;
    for (e = tf->cache; e; prev = e, e = e->next, n++) {
        // An entry whose text could not be copied never matches, and it must not reach strcmp.
        if (e->text && strcmp(e->text, text) == 0) {
            if (prev) {
                prev->next = e->next;
                e->next = tf->cache;
                tf->cache = e;
            }
            return e;
        }
    }

    // n counts the whole list here, as no entry matched. Even with cache_size 0 one entry is made,
    // so the recycling below always finds a head to start from.
    if (n <= tf->cache_size) {
        e = static_cast<TexFontCacheEntry *>(calloc(1, sizeof(TexFontCacheEntry)));
        if (!e)
            out_of_memory();
        glGenTextures(1, &e->texture);
        e->next = tf->cache;
        tf->cache = e;
        return e;
    }

    // Recycle the least recently used entry; its texture name stays.
    prev = nullptr;
    for (e = tf->cache; e->next; prev = e, e = e->next)
        ;
    free(e->text);
    e->text = nullptr;
    memset(&e->extents, 0, sizeof e->extents);
    e->covered_width = e->covered_height = 0;
    // Without prev the entry is the only one and already at the front.
    if (prev) {
        prev->next = nullptr;
        e->next = tf->cache;
        tf->cache = e;
    }
    return e;
}

void texfont_refresh(TexFont *tf)
{
    // The hook is optional, and the cache is dropped only when it returns nonzero. The textures
    // are deleted at once, so the context that owns them must be current.
    const TexFontRasteriser *r = rasteriser_of(tf);
    if (!r->refresh || !r->refresh(tf))
        return;
    // Every string was rendered at the old size.
    cache_clear(tf);
}

// Renders text into the texture bound to GL_TEXTURE_2D.
static void render_string(TexFont *tf, TexFontCacheEntry *e, const char *text)
{
    XCharStruct ext;
    texfont_layout_runs(tf, text, 0, 0, nullptr, nullptr, &ext);
    // A text of spaces has no ink; one pixel each way keeps the buffers and the texture from being
    // empty.
    int w = std::max(1, ext.rbearing - ext.lbearing);
    int h = std::max(1, ext.ascent + ext.descent);

    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    int tw, th, step;
    texfont_texture_size(w, h, max_size, &tw, &th, &step);

    // Zeroed, so texels beyond the string stay transparent where the rounding made the texture
    // larger.
    auto *coverage = static_cast<unsigned char *>(calloc(size_t(w) * size_t(h), 1));
    auto *texels = static_cast<unsigned char *>(calloc(size_t(tw) * size_t(th), 1));
    if (!coverage || !texels)
        out_of_memory();
    rasteriser_of(tf)->render(tf, text, &ext, w, h, coverage);
    // Sampled every step pixels where the string is larger than a texture
    // may be.
    for (int r = 0; r < th; r++) {
        // With step 2, the texel in column 3 of row 1 comes from pixel 6 of row 2. Rows and
        // columns past the string are left at zero.
        int sy = r * step;
        if (sy >= h)
            break;
        for (int c = 0; c < tw; c++) {
            int sx = c * step;
            if (sx >= w)
                break;
            texels[size_t(r) * size_t(tw) + size_t(c)] =
                coverage[size_t(sy) * size_t(w) + size_t(sx)];
        }
    }
    free(coverage);

    // The texels are packed without padding. With GL's default alignment of 4, the rows of a
    // texture 1 or 2 wide would be read from the wrong places. The caller's settings are put back
    // after the upload.
    GLint alignment, row_length;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &row_length);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // The shaders read coverage from the red channel, while GL_INTENSITY gives the fixed-function
    // path the same value in colour and alpha. Textures made for one path do not suit the other.
    if (tf->shaders_on) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, tw, th, 0, GL_RED, GL_UNSIGNED_BYTE, texels);
        glGenerateMipmap(GL_TEXTURE_2D);
    } else {
        gluBuild2DMipmaps(GL_TEXTURE_2D, GL_INTENSITY, tw, th, GL_LUMINANCE, GL_UNSIGNED_BYTE, texels);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, row_length);

    char label[100];
    snprintf(label, sizeof label, "texture font %s (%d x %d)", "gluBuild2DMipmaps", tw, th);
    gl_error_fatal_check(label);

    free(texels);
    e->extents = ext;
    // The size in string pixels that the whole texture stands for, such as 256 * 2 = 512; drawing
    // divides by it to find the part in use.
    e->covered_width = tw * step;
    e->covered_height = th * step;
}

static void discard_gl_errors(void)
{
    // NOTE: bounded, since a lost context can report an error forever.
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; i++)
        ;
}

static void draw_quad_fixed(const GLfloat corners[8], const GLfloat texcoords[8])
{
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; i++) {
        glTexCoord2f(texcoords[2 * i], texcoords[2 * i + 1]);
        glVertex3f(corners[2 * i], corners[2 * i + 1], 0);
    }
    glEnd();
}

static void draw_quad_shader(TexFont *tf, const GLfloat corners[8], const GLfloat texcoords[8],
                             bool both_sides)
{
    // Two triangles that share the diagonal from corner 0 to corner 2, counterclockwise like the
    // corners themselves.
    static const GLuint indices[6] = {0, 1, 2, 2, 3, 0};
    GLuint coord = GLuint(tf->vertex_coord_location);
    GLuint tex = GLuint(tf->vertex_tex_location);
    // Bound before the attribute calls, because the vertex array records them.
    if (tf->use_vertex_array)
        glBindVertexArray(tf->vertex_array);
    glEnableVertexAttribArray(coord);
    glBindBuffer(GL_ARRAY_BUFFER, tf->vertex_buffer);
    glBufferData(GL_ARRAY_BUFFER, 8 * sizeof(GLfloat), corners, GL_STATIC_DRAW);
    // The pointer call takes the buffer bound at that moment, so it has to come before the next
    // buffer is bound. The null pointer is an offset of 0 into that buffer.
    glVertexAttribPointer(coord, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(tex);
    glBindBuffer(GL_ARRAY_BUFFER, tf->texcoord_buffer);
    glBufferData(GL_ARRAY_BUFFER, 8 * sizeof(GLfloat), texcoords, GL_STATIC_DRAW);
    glVertexAttribPointer(tex, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, tf->index_buffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);

    gl_enable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
    if (both_sides) {
        glFrontFace(GL_CW);
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
    }
    glDisableVertexAttribArray(coord);
    glDisableVertexAttribArray(tex);
    if (tf->use_vertex_array)
        glBindVertexArray(0);
    glDisable(GL_CULL_FACE);
}

// Draws with the start of the first baseline at the current origin; the caller sets the transform
// and the colour beforehand. Culling is off on return, whatever it was, so a caller that needs it
// must switch it back on.
void texfont_draw_string(TexFont *tf, const char *text)
{
    bool shaders = tf->shaders_on;
    // Otherwise the fatal checks below would stop the program for an error the caller left behind.
    discard_gl_errors();
    GLint old_texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &old_texture);

    TexFontCacheEntry *e = cache_entry(tf, text);
    glBindTexture(GL_TEXTURE_2D, e->texture);
    gl_error_fatal_check("texture font binding");

    // Remembered now, because the text is stored only after the drawing is done.
    bool rendered = !e->text;
    if (rendered)
        render_string(tf, e, text);
    XCharStruct ext = e->extents;

    bool culling = glIsEnabled(GL_CULL_FACE);
    GLint front_face = GL_CCW;
    glGetIntegerv(GL_FRONT_FACE, &front_face);

    GLint blend_dst = GL_ONE_MINUS_SRC_ALPHA;
    GLfloat texture_matrix[16];
    bool blend = false, alpha_test = false, lighting = false, gen_s = false, gen_t = false;
    if (!shaders) {
        glGetIntegerv(GL_BLEND_DST, &blend_dst);
        glGetFloatv(GL_TEXTURE_MATRIX, texture_matrix);
        gl_error_fatal_check("texture font matrix");
        blend = glIsEnabled(GL_BLEND);
        alpha_test = glIsEnabled(GL_ALPHA_TEST);
        lighting = glIsEnabled(GL_LIGHTING);
        gen_s = glIsEnabled(GL_TEXTURE_GEN_S);
        gen_t = glIsEnabled(GL_TEXTURE_GEN_T);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glNormal3f(0, 0, 1);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
    }

    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // This filter needs the full chain of mipmaps, which render_string builds with the texture.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    gl_enable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    if (!shaders) {
        gl_enable(GL_TEXTURE_2D);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, 0.25f);
        discard_gl_errors();   // the bias is optional
        glAlphaFunc(GL_GREATER, 0.01f);
        gl_enable(GL_ALPHA_TEST);
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
    }

    GLfloat x0 = ext.lbearing, x1 = ext.rbearing;
    GLfloat y0 = -ext.descent, y1 = ext.ascent;
    // Only part of the texture holds the string: 300 pixels of a covered 512 give s1 = 0.586.
    GLfloat s1 = GLfloat(ext.rbearing - ext.lbearing) / GLfloat(e->covered_width);
    GLfloat t1 = GLfloat(ext.ascent + ext.descent) / GLfloat(e->covered_height);
    const GLfloat corners[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
    // The first texture row is the top of the string, so t is 0 at the upper corners and t1 at the
    // lower ones.
    const GLfloat texcoords[8] = {0, t1, s1, t1, s1, 0, 0, 0};

    if (!shaders) {
        gl_enable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        draw_quad_fixed(corners, texcoords);
        // The second pass swaps which side counts as front. Culling drops the quad in one of the
        // two passes, so it shows from either side without being blended twice.
        if (!culling) {   // seen from behind as well
            glFrontFace(GL_CW);
            draw_quad_fixed(corners, texcoords);
        }
        glDisable(GL_CULL_FACE);
        glPopMatrix();

        glBlendFunc(GL_SRC_ALPHA, GLenum(blend_dst));
        glMatrixMode(GL_TEXTURE);
        // The texture matrix is the identity since the load above, so multiplying by the saved one
        // restores it.
        glMultMatrixf(texture_matrix);
        glMatrixMode(GL_MODELVIEW);
        if (!alpha_test)
            glDisable(GL_ALPHA_TEST);
        if (lighting)
            gl_enable(GL_LIGHTING);
        if (gen_s)
            gl_enable(GL_TEXTURE_GEN_S);
        if (gen_t)
            gl_enable(GL_TEXTURE_GEN_T);
        if (!blend)
            glDisable(GL_BLEND);
    } else {
        draw_quad_shader(tf, corners, texcoords, !culling);
        glDisable(GL_BLEND);
    }

    glFrontFace(GLenum(front_face));
    glBindTexture(GL_TEXTURE_2D, GLuint(old_texture));
    gl_error_fatal_check("texture font print");

    if (rendered)
        e->text = strdup(text);   // when this fails the entry is simply drawn again
}
