// The text code's use of the heap: printing a string that is already in the
// cache allocates nothing, on either drawing path; a new string does.
#include <gtest/gtest.h>

#include "text_gl.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <execinfo.h>

#include "text/print.h"
#include "text/shader.h"

// Every allocation of the test program passes through here. Counted are only
// those made on the counting thread (the GL's worker threads are left out) and
// asked for by the program's own code, directly or through the C and C++
// runtimes (strdup, operator new): the GL driver and Xft keep caches of their
// own that are not ours to judge.
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
}

namespace {

__thread int counting, in_hook;
__thread unsigned long ours, theirs;

bool in_program(const void *pc)
{
    static Dl_info self;
    if (!self.dli_fbase)
        dladdr(reinterpret_cast<const void *>(&in_program), &self);
    Dl_info info;
    return dladdr(pc, &info) && info.dli_fbase == self.dli_fbase;
}

bool in_runtime(const void *pc)
{
    Dl_info info;
    if (!dladdr(pc, &info) || !info.dli_fname)
        return false;
    return strstr(info.dli_fname, "/libc.so") || strstr(info.dli_fname, "/libstdc++.so") ||
           strstr(info.dli_fname, "/libgcc_s.so");
}

bool foreign(const void *pc)
{
    return !in_program(pc) && !in_runtime(pc);
}

// NOTE: the runtime's templates are compiled into this program too and other
// libraries may call those copies, so an allocation counts as ours only when
// no other library is on the way to it.
void note(const void *caller)
{
    if (!counting || in_hook)
        return;
    in_hook = 1;
    bool mine = !foreign(caller);
    if (mine) {
        void *pc[64];
        int n = backtrace(pc, 64);
        for (int i = 0; i < n && mine; i++)
            mine = !foreign(pc[i]);
    }
    if (mine)
        ours++;
    else
        theirs++;
    in_hook = 0;
}

}  // namespace

extern "C" void *malloc(size_t size)
{
    note(__builtin_return_address(0));
    return __libc_malloc(size);
}

extern "C" void *calloc(size_t count, size_t size)
{
    note(__builtin_return_address(0));
    return __libc_calloc(count, size);
}

extern "C" void *realloc(void *p, size_t size)
{
    note(__builtin_return_address(0));
    return __libc_realloc(p, size);
}

extern "C" void *memalign(size_t alignment, size_t size)
{
    note(__builtin_return_address(0));
    return __libc_memalign(alignment, size);
}

extern "C" void *aligned_alloc(size_t alignment, size_t size)
{
    note(__builtin_return_address(0));
    return __libc_memalign(alignment, size);
}

extern "C" int posix_memalign(void **out, size_t alignment, size_t size)
{
    note(__builtin_return_address(0));
    void *p = __libc_memalign(alignment, size);
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}

namespace {

// The allocations the program's own code makes while fn runs on this thread.
template <typename Fn> unsigned long allocations_of(Fn fn)
{
    unsigned long before = ours;
    counting = 1;
    fn();
    counting = 0;
    return ours - before;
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

class TextHeap : public testing::Test {
protected:
    void SetUp() override
    {
        // The first backtrace loads the unwinder.
        void *pc[4];
        backtrace(pc, 4);
    }
};

TEST_F(TextHeap, HookSeesTheProgramsOwnAllocations)
{
    // Directly, through the C library and through operator new.
    EXPECT_GE(allocations_of([] { free(malloc(16)); }), 1u);
    EXPECT_GE(allocations_of([] { free(strdup("text")); }), 1u);
    EXPECT_GE(allocations_of([] {
                  std::string s(100, 'x');
                  EXPECT_EQ(s.size(), 100u);
              }),
              1u);
}

TEST_F(TextHeap, PrintingACachedStringAllocatesNothing)
{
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

TEST_F(TextHeap, DrawingAndMeasuringACachedStringAllocateNothing)
{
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
