// NOTE: test files include <gtest/gtest.h> before this header.
// What the text tests share: a display whose toolkit database holds chosen
// settings, a GL context on a window of it (desktop compatibility or 3.3
// core), fonts built without the settings, and pixel read-back.
#pragma once

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <X11/Intrinsic.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/gl_window.h"
#include "support/xt_display.h"
#include "text/font.h"
#include "text/texfont.h"
#include "x11/xft_font.h"

// A display opened by the toolkit, its database made of the given resource
// lines (for example "*titleFont: serif 12").
struct TextXt {
    XtAppContext app = nullptr;
    Display *dpy = nullptr;

    explicit TextXt(const std::vector<std::string> &lines = {})
    {
        XrmArguments args(lines);
        XtToolkitInitialize();
        app = XtCreateApplicationContext();
        dpy = XtOpenDisplay(app, nullptr, "engine", "Engine", nullptr, 0, &args.argc, args.argv());
    }
    ~TextXt()
    {
        if (app)
            XtDestroyApplicationContext(app);   // closes the display too
    }
    TextXt(const TextXt &) = delete;
    TextXt &operator=(const TextXt &) = delete;
};

// The one connection the tests draw on.
// NOTE: EGL and Xft both key their state by the Xlib pointer and keep some of
// it after the connection closes (Xft fails on a reopened connection at the
// same address once it has drawn glyphs), so this one is never closed.
inline Display *text_gl_display(void)
{
    static Display *dpy = XOpenDisplay(nullptr);
    return dpy;
}

enum TextGlKind { TEXT_GL_COMPAT, TEXT_GL_CORE33 };

// A mapped window with a current context of the given kind on the caller's
// connection (the driver's default version, or 3.3 core).
struct TextGl : GlWindow {
    bool open(Display *display, int w, int h, TextGlKind kind)
    {
        GlOptions options{.width = w, .height = h};
        if (kind == TEXT_GL_CORE33) {
            options.major = 3;
            options.minor = 3;
            options.profile = GlProfile::Core;
        }
        return GlWindow::open(display, options);
    }
};

// A test with a window of its own on the shared connection; the fonts kept
// are freed, and the GL is checked to be left without error, at its end.
class TextGlTest : public testing::Test {
protected:
    void open_gl(int w, int h, TextGlKind kind)
    {
        dpy = text_gl_display();
        ASSERT_NE(dpy, nullptr);
        ASSERT_TRUE(gl.open(dpy, w, h, kind)) << gl.failure;
    }
    void TearDown() override
    {
        for (TexFont *tf : fonts)
            texfont_free(tf);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        gl.close();
    }
    TexFont *keep(TexFont *tf)
    {
        fonts.push_back(tf);
        return tf;
    }

    Display *dpy = nullptr;
    TextGl gl;
    std::vector<TexFont *> fonts;
};

// The back buffer, row 0 at the bottom as GL counts, one grey level per pixel
// (the red channel).
struct TextImage {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    int red(int x, int y) const { return rgba[(size_t(y) * width + x) * 4]; }
    int green(int x, int y) const { return rgba[(size_t(y) * width + x) * 4 + 1]; }
};

inline TextImage text_read_pixels(int width, int height)
{
    TextImage image;
    image.width = width;
    image.height = height;
    image.rgba.resize(size_t(width) * height * 4);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    return image;
}

// Bounding box of the pixels whose red differs from the background by more
// than threshold; empty (x0 > x1) when there are none.
struct TextBox {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    bool empty() const { return x0 > x1; }
};

inline TextBox text_ink_box(const TextImage &image, int background, int threshold)
{
    TextBox box;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) {
            int d = image.red(x, y) - background;
            if (d > threshold || d < -threshold) {
                box.x0 = std::min(box.x0, x);
                box.x1 = std::max(box.x1, x);
                box.y0 = std::min(box.y0, y);
                box.y1 = std::max(box.y1, y);
            }
        }
    return box;
}

// The family and size a font was matched with.
inline std::string family_of(XftFont *font)
{
    FcChar8 *family = nullptr;
    if (FcPatternGetString(font->pattern, FC_FAMILY, 0, &family) != FcResultMatch)
        return "";
    return reinterpret_cast<const char *>(family);
}

inline double size_of(XftFont *font)
{
    double size = 0;
    FcPatternGetDouble(font->pattern, FC_SIZE, 0, &size);
    return size;
}

// A texture font made directly, without reading settings.
inline TexFont *text_font_make(Display *dpy, const char *spec, int cache_size = 30,
                               int drop_shadow = 1, int prefers_glsl = 0)
{
    auto *tf = static_cast<TexFont *>(calloc(1, sizeof(TexFont)));
    tf->display = dpy;
    tf->font = xft_font_open_list(dpy, DefaultScreen(dpy), spec);
    tf->cache_size = cache_size;
    tf->drop_shadow = drop_shadow;
    tf->prefers_glsl = prefers_glsl;
    tf->vertex_coord_location = tf->vertex_tex_location = -1;
    tf->proj_mat_location = tf->font_color_location = tf->tex_sampler_location = -1;
    return tf;
}

inline int text_cache_length(const TexFont *tf)
{
    int n = 0;
    for (const TexFontCacheEntry *e = tf->cache; e; e = e->next)
        n++;
    return n;
}

// Pixels-per-unit projection for drawing a texture font's strings directly.
inline void text_pixel_projection(int width, int height)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}
