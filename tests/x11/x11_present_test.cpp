// On the software rasteriser a frame is drawn into a pbuffer of the window's
// size and put on the window from shared memory: the window shows exactly
// what was drawn, rows the right way up, after resizes too, and a frame
// that puts only what changed leaves it showing what a whole present would;
// the memory is marked for removal while in use and gone after the release.
// Where shared memory cannot be had (no MIT-SHM) or the visual's pixels are
// laid out otherwise, the window surface is drawn in as before.
#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <GL/gl.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "adapter/zorlmode.h"
#include "engine/catalogue.h"
#include "engine/state.h"
#include "meter/meter.h"
#include "support/egl_test_support.h"
#include "support/engine_state_egl.h"
#include "support/xclient.h"
#include "gl/egl_context.h"
#include "support/xt_display.h"
#include "support/xvfb.h"
#include "text/texfont.h"
#include "x11/egl_window.h"
#include "x11/shm_present.h"

namespace {

// Four quarters of distinct colours, red at the top left, drawn into what
// the current context draws in, then presented.
void draw_quarters_and_swap(int width, int height)
{
    struct Quarter {
        int x, y;   // GL's: from the bottom left
        float r, g, b;
    } quarters[] = {
        {0, height / 2, 1, 0, 0},          // top left: red
        {width / 2, height / 2, 0, 1, 0},  // top right: green
        {0, 0, 0, 0, 1},                   // bottom left: blue
        {width / 2, 0, 1, 1, 1},           // bottom right: white
    };
    glViewport(0, 0, width, height);
    glEnable(GL_SCISSOR_TEST);
    for (const Quarter &q : quarters) {
        glScissor(q.x, q.y, width - width / 2, height - height / 2);
        glClearColor(q.r, q.g, q.b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    glFinish();
    glXSwapBuffers(nullptr, 0);
}

// What the window shows at four points, one in each quarter, as 0xRRGGBB.
std::vector<unsigned long> window_quarters(Display *dpy, Window window, int width, int height)
{
    XSync(dpy, False);
    XImage *image = XGetImage(dpy, window, 0, 0, unsigned(width), unsigned(height), AllPlanes,
                              ZPixmap);
    if (!image)
        return {};
    auto rgb = [&](int x, int y) {
        XColor c;
        c.pixel = XGetPixel(image, x, y);
        XWindowAttributes wa;
        XGetWindowAttributes(dpy, window, &wa);
        XQueryColor(dpy, wa.colormap, &c);
        return (unsigned long)(c.red >> 8) << 16 | (c.green >> 8) << 8 | (c.blue >> 8);
    };
    std::vector<unsigned long> out = {rgb(2, 2), rgb(width - 3, 2), rgb(2, height - 3),
                                      rgb(width - 3, height - 3)};
    XDestroyImage(image);
    return out;
}

const std::vector<unsigned long> quarters_shown = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff};

// The shared memory segments this process created, with their modes.
std::vector<unsigned> own_segment_modes()
{
    std::ifstream in("/proc/sysvipc/shm");
    std::string line;
    std::getline(in, line);   // the heading
    std::vector<unsigned> modes;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        long key, id, size;
        unsigned mode;
        long creator;
        fields >> key >> id >> std::oct >> mode >> std::dec >> size >> creator;
        if (fields && creator == long(getpid()))
            modes.push_back(mode);
    }
    return modes;
}

// A window of the given size and its context, attached and fitted as the
// adapter does before a frame.
struct Shown {
    Shown(Display *dpy, int width, int height)
    {
        egl_test_window_context(dpy, &ctx, nullptr, -1, width, height);
        XRaiseWindow(dpy, ctx.window);
        gl_context_attach(&ctx);
        fits = gl_context_fits(&ctx);
    }
    ~Shown() { gl_context_release(&ctx); }
    ModeContext ctx;
    int fits = 0;
};

TEST(OffScreenPresent, SoftwareRasteriserDrawsOffScreenAndTheWindowShowsIt)
{
    Display *dpy = xt_open_display({"engine.background: black"});
    ASSERT_NE(dpy, nullptr);
    Shown shown(dpy, 120, 80);
    ASSERT_TRUE(shown.fits);
    GlContext *gl = shown.ctx.gl_context;
    ASSERT_NE(x11_gl(gl)->present, nullptr) << "Xvfb offers MIT-SHM and the rasteriser is "
                                    << glGetString(GL_RENDERER);
    EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), gl->surface);
    EGLint width = 0, height = 0;
    eglQuerySurface(gl->display, gl->surface, EGL_WIDTH, &width);
    eglQuerySurface(gl->display, gl->surface, EGL_HEIGHT, &height);
    EXPECT_EQ(width, 120);
    EXPECT_EQ(height, 80);

    draw_quarters_and_swap(120, 80);
    EXPECT_EQ(window_quarters(dpy, shown.ctx.window, 120, 80), quarters_shown);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // Each segment in use (one an image) is already marked for removal
    // (SHM_DEST).
    std::vector<unsigned> modes = own_segment_modes();
    ASSERT_EQ(modes.size(), size_t(SHM_PRESENT_IMAGES));
    for (unsigned mode : modes)
        EXPECT_NE(mode & 01000, 0u);
}

// A GL that cannot read rows top first: the image is turned over instead.
TEST(OffScreenPresent, RowsComeTheRightWayUpWithoutPackInvert)
{
    Display *dpy = xt_open_display({"engine.background: black"});
    ASSERT_NE(dpy, nullptr);
    Shown shown(dpy, 90, 61);
    ASSERT_NE(x11_gl(shown.ctx.gl_context)->present, nullptr);
    x11_gl(shown.ctx.gl_context)->present->rows_top_first = 0;
    draw_quarters_and_swap(90, 61);
    EXPECT_EQ(window_quarters(dpy, shown.ctx.window, 90, 61), quarters_shown);
}

TEST(OffScreenPresent, ResizedWindowGetsBuffersOfItsNewSize)
{
    Display *dpy = xt_open_display({"engine.background: black"});
    ASSERT_NE(dpy, nullptr);
    Shown shown(dpy, 64, 48);
    ASSERT_NE(x11_gl(shown.ctx.gl_context)->present, nullptr);
    draw_quarters_and_swap(64, 48);

    for (auto size : {std::pair{200, 30}, std::pair{31, 97}}) {
        SCOPED_TRACE(testing::Message() << size.first << "x" << size.second);
        XResizeWindow(dpy, shown.ctx.window, unsigned(size.first), unsigned(size.second));
        XSync(dpy, False);
        shown.ctx.window_attributes.width = size.first;
        shown.ctx.window_attributes.height = size.second;
        ASSERT_TRUE(gl_context_fits(&shown.ctx));
        ShmPresent *present = x11_gl(shown.ctx.gl_context)->present;
        ASSERT_NE(present, nullptr);
        EXPECT_EQ(present->width, size.first);
        EXPECT_EQ(present->height, size.second);
        draw_quarters_and_swap(size.first, size.second);
        EXPECT_EQ(window_quarters(dpy, shown.ctx.window, size.first, size.second), quarters_shown);
        EXPECT_EQ(own_segment_modes().size(), size_t(SHM_PRESENT_IMAGES))
            << "the old images' memory is let go";
    }
}

TEST(OffScreenPresent, ReleaseLetsTheMemoryGo)
{
    Display *dpy = xt_open_display({"engine.background: black"});
    ASSERT_NE(dpy, nullptr);
    {
        Shown shown(dpy, 64, 48);
        ASSERT_NE(x11_gl(shown.ctx.gl_context)->present, nullptr);
        draw_quarters_and_swap(64, 48);
        EXPECT_EQ(own_segment_modes().size(), size_t(SHM_PRESENT_IMAGES));
    }
    XSync(dpy, False);
    EXPECT_EQ(own_segment_modes().size(), 0u);
}

// What the current context's draw buffer holds, as the window would show it
// after a whole present: 0xRRGGBB, rows from the top.
std::vector<uint32_t> drawn_picture(int width, int height)
{
    std::vector<unsigned char> rgba(size_t(width) * size_t(height) * 4);
    GLint draw_buffer = 0;
    glGetIntegerv(GL_DRAW_BUFFER, &draw_buffer);
    glReadBuffer(GLenum(draw_buffer));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<uint32_t> out(size_t(width) * size_t(height));
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const unsigned char *p = &rgba[(size_t(height - 1 - y) * size_t(width) + x) * 4];
            out[size_t(y) * width + x] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
    return out;
}

// Pixels in which the window differs from what was drawn.
int pixels_differing(const Pixels &shown, const std::vector<uint32_t> &drawn)
{
    if (shown.rgb.size() != drawn.size())
        return -1;
    int differing = 0;
    for (size_t i = 0; i < drawn.size(); i++)
        differing += shown.rgb[i] != drawn[i];
    return differing;
}

// The engine through the adapter, moving, with its title: each frame puts
// only the part that changed, and after each one the window shows exactly
// what a whole present would, where the model is and where it was, through
// resizes too.
TEST(OffScreenPresent, APresentOfWhatChangedShowsWhatAWholeOneWould)
{
    ModeContext *ctx = test_engine_context(320, 200);
    test_engine_settings("Jaguar XKE");
    move_setting = 1;
    spin_setting = 1;
    titles_setting = 1;
    Display *dpy = ctx->display;
    Window window = ctx->window;
    // A meter whose text changes every frame, as the harness makes it for a
    // GL mode; its font is loaded after the first frame.
    FpsState *meter = static_cast<FpsState *>(calloc(1, sizeof(FpsState)));
    meter->display = dpy;
    meter->window = window;
    meter->gl_text = static_cast<FpsGlText *>(calloc(1, sizeof(FpsGlText)));
    meter->gl_text->top = 1;
    ctx->do_fps = 1;
    ctx->fps_state = meter;

    struct Step {
        int width, height, frames;
    } steps[] = {{320, 200, 30}, {400, 150, 20}, {150, 260, 20}, {320, 200, 10}};
    int frames = 0, partial = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(testing::Message() << step.width << "x" << step.height);
        if (step.width != ctx->window_attributes.width ||
            step.height != ctx->window_attributes.height) {
            XResizeWindow(dpy, window, unsigned(step.width), unsigned(step.height));
            XSync(dpy, False);
            zorlmode_reshape(dpy, window, ctx, step.width, step.height);
        }
        for (int i = 0; i < step.frames; i++) {
            // Longer and shorter by turns: what the last text covered goes.
            meter_format_text(meter->text, sizeof meter->text, 10.0 + (frames % 2) * 1000.0,
                              5.0, unsigned(frames * 997 % 100000), -1);
            zorlmode_draw(dpy, window, ctx);
            if (!meter->gl_text->texture_font)
                meter->gl_text->texture_font = texfont_load(dpy, "fpsFont");
            GlContext *gl = ctx->gl_context;
            ASSERT_NE(gl, nullptr);
            ASSERT_NE(x11_gl(gl)->present, nullptr);
            ASSERT_EQ(x11_gl(gl)->present->width, step.width);
            GlRect put = gl->damage.shown;
            partial += put.width * put.height < step.width * step.height;
            frames++;

            XSync(dpy, False);
            Pixels shown;
            ASSERT_TRUE(grab_window(dpy, window, &shown));
            ASSERT_EQ(pixels_differing(shown, drawn_picture(step.width, step.height)), 0)
                << "frame " << i;
        }
    }
    // Every frame but the first of each size was put in part.
    EXPECT_GE(partial, frames - 4);

    engine_state_make_current(ctx);
    meter_release(meter);
    ctx->fps_state = nullptr;
    zorlmode_free(dpy, window, ctx);
    XDestroyWindow(dpy, window);
    XSync(dpy, False);
    titles_setting = 0;
    move_setting = 0;
    spin_setting = 0;
}

// Servers and visuals that give no shared image of GL's pixel layout: the
// window surface, which still shows the frame.
struct FallbackCase {
    const char *what;
    std::vector<std::string> server_args;
    // NOTE: Mesa's swap into a 16-bit window shows other colours than were
    // drawn, with or without this program; only the choice is checked there.
    bool colours_kept;
};

TEST(OffScreenPresent, WithoutSharedMemoryOrItsLayoutTheWindowSurfaceIsUsed)
{
    const FallbackCase cases[] = {
        {"no MIT-SHM", {"-extension", "MIT-SHM"}, true},
        {"16-bit true colour", {"-screen", "0", "640x480x16"}, false},
    };
    for (const FallbackCase &c : cases) {
        SCOPED_TRACE(c.what);
        XvfbServer server;
        ASSERT_TRUE(server.start(c.server_args));
        Display *dpy = xt_open_display({"engine.background: black"}, server.display().c_str());
        ASSERT_NE(dpy, nullptr);
        Screen *screen = DefaultScreenOfDisplay(dpy);
        // As the program starts: the visual hook initialises EGL.
        Visual *visual = gl_visual_pick(screen);
        ASSERT_NE(visual, nullptr);
        {
            Shown shown(dpy, 64, 48);
            ASSERT_TRUE(shown.fits);
            GlContext *gl = shown.ctx.gl_context;
            EXPECT_EQ(x11_gl(gl)->present, nullptr);
            EXPECT_FALSE(x11_gl(gl)->present_off_screen);
            EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), gl->surface);
            draw_quarters_and_swap(64, 48);
            if (c.colours_kept) {
                EXPECT_EQ(window_quarters(dpy, shown.ctx.window, 64, 48), quarters_shown);
            }
            EXPECT_EQ(own_segment_modes().size(), 0u);
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

struct FormatCase {
    int visual_class, depth;
    unsigned long red, green, blue;
    int bits, byte_order;
    int fits;
};

TEST(OffScreenPresent, OnlyGlsBgraLayoutIsWrittenStraight)
{
    const FormatCase cases[] = {
        {TrueColor, 24, 0xff0000, 0xff00, 0xff, 32, LSBFirst, 1},
        {TrueColor, 24, 0xff0000, 0xff00, 0xff, 32, MSBFirst, 0},   // bytes the other way
        {TrueColor, 24, 0xff, 0xff00, 0xff0000, 32, LSBFirst, 0},   // blue on top
        {TrueColor, 24, 0xff0000, 0xff00, 0xff, 24, LSBFirst, 0},   // packed three bytes
        {TrueColor, 32, 0xff0000, 0xff00, 0xff, 32, LSBFirst, 0},   // alpha counts
        {TrueColor, 16, 0xf800, 0x7e0, 0x1f, 16, LSBFirst, 0},
        {DirectColor, 24, 0xff0000, 0xff00, 0xff, 32, LSBFirst, 0},
        {PseudoColor, 8, 0, 0, 0, 8, LSBFirst, 0},
    };
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "class " << c.visual_class << " depth " << c.depth
                                        << " bits " << c.bits << " order " << c.byte_order);
        EXPECT_EQ(shm_present_format_fits(c.visual_class, c.depth, c.red, c.green, c.blue, c.bits,
                                          c.byte_order),
                  c.fits);
    }
}

TEST(OffScreenPresent, OnlyMesasSoftwareRasterisersCount)
{
    EXPECT_TRUE(gl_renderer_is_software("llvmpipe (LLVM 15.0.6, 256 bits)"));
    EXPECT_TRUE(gl_renderer_is_software("softpipe"));
    EXPECT_FALSE(gl_renderer_is_software("Mesa Intel(R) UHD Graphics 620 (KBL GT2)"));
    EXPECT_FALSE(gl_renderer_is_software("AMD Radeon RX 6600 (navi23, LLVM 15.0.6)"));
    EXPECT_FALSE(gl_renderer_is_software(""));
    EXPECT_FALSE(gl_renderer_is_software(nullptr));
}

}  // namespace
