// The text code's use of the heap: printing a string that is already in the
// cache allocates nothing, on either drawing path; a new string does.
#include <gtest/gtest.h>

#include "support/text_gl.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/heap_counter.h"
#include "support/sanitizer.h"
#include "text/print.h"
#include "text/shader.h"
#include "text/ftfont.h"
#include "x11/platform.h"

namespace {

// The allocations the program's own code makes while fn runs on this thread;
// the GL driver and Xft keep caches of their own that are not ours to judge.
template <typename Fn> unsigned long allocations_of(Fn fn)
{
    return heap_allocations_of(HeapRule::NothingForeignOnStack, fn);
}

enum { W = 640, H = 240 };

struct HeapCase {
    TextGlKind kind;
    int prefers_glsl, drop_shadow, cache_size;
    const char *what;
};

const HeapCase heap_cases[] = {
    {TEXT_GL_COMPAT, 0, 1, 30, "fixed function"},
    {TEXT_GL_COMPAT, 0, 0, 30, "fixed function, no shadow"},
    {TEXT_GL_COMPAT, 0, 1, 0, "fixed function, meter's cache of one"},
    {TEXT_GL_COMPAT, 1, 1, 30, "shaders, compatibility profile"},
    {TEXT_GL_CORE33, 1, 1, 30, "shaders with a vertex array, core profile"},
};

const char *const texts[] = {"Engine", "12.3 fps\nLoad: 45%\tPolys: 1234", "H[2]O\n\ntwo"};

}  // namespace

TEST(TextHeap, HookSeesTheProgramsOwnAllocations)
{
    SKIP_UNDER_ASAN(ASAN_REPLACES_MALLOC);
    // Directly, through the C library and through operator new.
    EXPECT_GE(allocations_of([] { free(malloc(16)); }), 1u);
    EXPECT_GE(allocations_of([] { free(strdup("text")); }), 1u);
    EXPECT_GE(allocations_of([] {
                  std::string s(100, 'x');
                  EXPECT_EQ(s.size(), 100u);
              }),
              1u);
}

TEST(TextHeap, PrintingACachedStringAllocatesNothing)
{
    SKIP_UNDER_ASAN(ASAN_REPLACES_MALLOC);
    Display *dpy = text_gl_display();
    ASSERT_NE(dpy, nullptr);
    for (const auto &c : heap_cases) {
        SCOPED_TRACE(c.what);
        TextGl gl;
        ASSERT_TRUE(gl.open(dpy, W, H, c.kind));
        TexFont *tf = text_font_make(dpy, "dejavu sans 14", c.cache_size, c.drop_shadow, c.prefers_glsl);
        glColor4f(1, 1, 1, 1);
        glGetError();   // no current colour on a core profile
        // The driver's first draws compile its own code: not counted.
        gl_string_print(tf, W, H, 1, "warm up");
        for (const char *text : texts) {
            // The first print renders the string.
            EXPECT_GT(allocations_of([&] { gl_string_print(tf, W, H, 1, text); }), 0u) << text;
            EXPECT_EQ(tf->shaders_on, c.prefers_glsl);
            unsigned long n = allocations_of([&] {
                for (int i = 0; i < 40; i++) {
                    glClear(GL_COLOR_BUFFER_BIT);
                    gl_string_print(tf, W, H, i % 2 ? 1 : 2, text);
                    gl_string_print(tf, W, H, 1, "");
                }
            });
            EXPECT_EQ(n, 0u) << text;
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << text;
        }
        texfont_free(tf);
    }
}

TEST(TextHeap, DrawingAndMeasuringACachedStringAllocateNothing)
{
    SKIP_UNDER_ASAN(ASAN_REPLACES_MALLOC);
    Display *dpy = text_gl_display();
    ASSERT_NE(dpy, nullptr);
    TextGl gl;
    ASSERT_TRUE(gl.open(dpy, W, H, TEXT_GL_COMPAT));
    text_pixel_projection(W, H);
    TexFont *tf = text_font_make(dpy, "dejavu sans 14", 2);
    for (const char *text : texts)
        texfont_draw_string(tf, text);
    ASSERT_EQ(text_cache_length(tf), 3);

    // The whole cache walked, each string moved to the front in turn.
    unsigned long n = allocations_of([&] {
        for (int i = 0; i < 30; i++) {
            XCharStruct ext;
            texfont_layout(tf, texts[i % 3], 0, 0, nullptr, nullptr, &ext);
            texfont_draw_string(tf, texts[i % 3]);
            texfont_draw_string(tf, texts[(i + 2) % 3]);
        }
    });
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(text_cache_length(tf), 3);

    // A fourth string recycles an entry: that one is rendered anew.
    EXPECT_GT(allocations_of([&] { texfont_draw_string(tf, "fourth"); }), 0u);
    EXPECT_EQ(text_cache_length(tf), 3);
    texfont_free(tf);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The same for fonts of the FreeType rasteriser, which the text is measured
// with on every print.
TEST(TextHeap, PrintingACachedStringOfAFreeTypeFontAllocatesNothing)
{
    SKIP_UNDER_ASAN(ASAN_REPLACES_MALLOC);
    Display *dpy = text_gl_display();
    ASSERT_NE(dpy, nullptr);
    TextGl gl;
    ASSERT_TRUE(gl.open(dpy, W, H, TEXT_GL_COMPAT));
    Platform freetype = x11_platform;
    freetype.text_rasteriser = &texfont_rasteriser_freetype;
    platform_install(&freetype);
    TexFont *tf = texfont_load(nullptr, "titleFont");
    platform_install(&x11_platform);
    ASSERT_NE(tf, nullptr);
    glColor4f(1, 1, 1, 1);
    gl_string_print(tf, W, H, 1, "warm up");
    for (const char *text : texts) {
        EXPECT_GT(allocations_of([&] { gl_string_print(tf, W, H, 1, text); }), 0u) << text;
        unsigned long n = allocations_of([&] {
            for (int i = 0; i < 40; i++) {
                glClear(GL_COLOR_BUFFER_BIT);
                gl_string_print(tf, W, H, i % 2 ? 1 : 2, text);
            }
        });
        EXPECT_EQ(n, 0u) << text;
    }
    texfont_free(tf);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
