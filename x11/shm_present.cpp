// A frame drawn off screen, put on its window from shared memory (see
// shm_present.h).
#include "x11/shm_present.h"

#include <GL/gl.h>
#include <X11/Xutil.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>

#ifndef GL_PACK_INVERT_MESA
#define GL_PACK_INVERT_MESA 0x8758
#endif

// Only a server on this machine sees our memory: a remote one could attach
// another segment under the same id.
static int display_is_local(Display *dpy)
{
    struct sockaddr_storage address;
    socklen_t length = sizeof address;
    memset(&address, 0, sizeof address);
    if (getsockname(ConnectionNumber(dpy), reinterpret_cast<struct sockaddr *>(&address),
                    &length) != 0)
        return 0;
    return address.ss_family == AF_UNIX;
}

static int pixmap_bits_per_pixel(Display *dpy, int depth)
{
    int count = 0, bits = 0;
    XPixmapFormatValues *formats = XListPixmapFormats(dpy, &count);
    for (int i = 0; formats && i < count; i++)
        if (formats[i].depth == depth)
            bits = formats[i].bits_per_pixel;
    if (formats)
        XFree(formats);
    return bits;
}

int shm_present_format_fits(int visual_class, int depth, unsigned long red_mask,
                            unsigned long green_mask, unsigned long blue_mask,
                            int bits_per_pixel, int byte_order)
{
    return visual_class == TrueColor && depth == 24 && red_mask == 0xff0000 &&
           green_mask == 0xff00 && blue_mask == 0xff && bits_per_pixel == 32 &&
           byte_order == LSBFirst;
}

int shm_present_possible(Display *dpy, Visual *visual, int depth)
{
    if (!dpy || !visual || !display_is_local(dpy) || !XShmQueryExtension(dpy))
        return 0;
    return shm_present_format_fits(visual->c_class, depth, visual->red_mask, visual->green_mask,
                                   visual->blue_mask, pixmap_bits_per_pixel(dpy, depth),
                                   ImageByteOrder(dpy));
}

static int attach_failed;

static int attach_error(Display *, XErrorEvent *)
{
    attach_failed = 1;
    return 0;
}

// One image's memory, made and attached; 0 when the server refuses it.
static int shm_image_create(Display *dpy, Visual *visual, int depth, int width, int height,
                            ShmImage *shm)
{
    shm->segment.shmid = -1;
    shm->image = XShmCreateImage(dpy, visual, unsigned(depth), ZPixmap, nullptr, &shm->segment,
                                 unsigned(width), unsigned(height));
    if (!shm->image || shm->image->bits_per_pixel != 32 || shm->image->bytes_per_line % 4)
        return 0;
    shm->segment.shmid = shmget(IPC_PRIVATE, size_t(shm->image->bytes_per_line) * size_t(height),
                                IPC_CREAT | 0600);
    if (shm->segment.shmid < 0)
        return 0;
    void *memory = shmat(shm->segment.shmid, nullptr, 0);
    if (memory == reinterpret_cast<void *>(-1)) {
        shmctl(shm->segment.shmid, IPC_RMID, nullptr);
        shm->segment.shmid = -1;
        return 0;
    }
    shm->segment.shmaddr = shm->image->data = static_cast<char *>(memory);
    shm->segment.readOnly = True;

    // NOTE: a server that cannot reach the segment says so with an error,
    // which here means only "present otherwise".
    XSync(dpy, False);
    XErrorHandler previous = XSetErrorHandler(attach_error);
    attach_failed = 0;
    Status attached = XShmAttach(dpy, &shm->segment);
    XSync(dpy, False);
    XSetErrorHandler(previous);
    shmctl(shm->segment.shmid, IPC_RMID, nullptr);
    shm->segment.shmid = -1;   // removed; only ours to detach
    if (!attached || attach_failed)
        return 0;
    shm->attached = 1;
    return 1;
}

// After the server has let the segment go.
static void shm_image_destroy(ShmImage *shm)
{
    if (shm->image && shm->image->data) {
        shmdt(shm->segment.shmaddr);
        shm->image->data = nullptr;
    }
    if (shm->segment.shmid >= 0)
        shmctl(shm->segment.shmid, IPC_RMID, nullptr);
    if (shm->image)
        XDestroyImage(shm->image);
    shm->image = nullptr;
}

// The pixmap and pictures that draw the image scaled up to the window; none
// where the server cannot (no render extension, no format for the visual,
// no room for the pixmap: the errors are caught).
static void scaled_setup(ShmPresent *p, Visual *visual, int depth)
{
    Display *dpy = p->display;
    int event_base = 0, error_base = 0;
    if (!XRenderQueryExtension(dpy, &event_base, &error_base))
        return;
    XRenderPictFormat *format = XRenderFindVisualFormat(dpy, visual);
    if (!format)
        return;
    XSync(dpy, False);
    XErrorHandler previous = XSetErrorHandler(attach_error);
    attach_failed = 0;
    p->pixmap = XCreatePixmap(dpy, p->window, unsigned(p->width), unsigned(p->height),
                              unsigned(depth));
    p->source = XRenderCreatePicture(dpy, p->pixmap, format, 0, nullptr);
    p->target = XRenderCreatePicture(dpy, p->window, format, 0, nullptr);
    // The transform takes the window's pixels to the image's.
    XTransform scale = {{{XDoubleToFixed(double(p->width) / p->window_width), 0, 0},
                         {0, XDoubleToFixed(double(p->height) / p->window_height), 0},
                         {0, 0, XDoubleToFixed(1)}}};
    XRenderSetPictureTransform(dpy, p->source, &scale);
    XRenderSetPictureFilter(dpy, p->source, FilterBilinear, nullptr, 0);
    XSync(dpy, False);
    XSetErrorHandler(previous);
    if (!attach_failed)
        return;
    // Whatever was made goes; the ids of what failed are freed to no harm.
    previous = XSetErrorHandler(attach_error);
    XRenderFreePicture(dpy, p->target);
    XRenderFreePicture(dpy, p->source);
    XFreePixmap(dpy, p->pixmap);
    XSync(dpy, False);
    XSetErrorHandler(previous);
    p->pixmap = None;
    p->source = p->target = None;
}

ShmPresent *shm_present_create(Display *dpy, Window window, Visual *visual, int depth, int width,
                               int height, int window_width, int window_height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    ShmPresent *p = static_cast<ShmPresent *>(calloc(1, sizeof *p));
    if (!p)
        return nullptr;
    p->display = dpy;
    p->window = window;
    p->width = width;
    p->height = height;
    p->window_width = window_width;
    p->window_height = window_height;
    for (ShmImage &shm : p->images)
        shm.segment.shmid = -1;
    for (ShmImage &shm : p->images)
        if (!shm_image_create(dpy, visual, depth, width, height, &shm)) {
            shm_present_destroy(p);
            return nullptr;
        }
    p->gc = XCreateGC(dpy, window, 0, nullptr);
    if (window_width != width || window_height != height)
        scaled_setup(p, visual, depth);

    const char *extensions = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
    p->rows_top_first = extensions && strstr(extensions, "GL_MESA_pack_invert") != nullptr;
    p->row = static_cast<char *>(malloc(size_t(p->images[0].image->bytes_per_line)));
    if (!p->row) {
        shm_present_destroy(p);
        return nullptr;
    }
    return p;
}

void shm_present_destroy(ShmPresent *p)
{
    if (!p)
        return;
    if (p->source) {
        XRenderFreePicture(p->display, p->target);
        XRenderFreePicture(p->display, p->source);
        XFreePixmap(p->display, p->pixmap);
    }
    for (ShmImage &shm : p->images)
        if (shm.attached)
            XShmDetach(p->display, &shm.segment);
    if (p->gc)
        XFreeGC(p->display, p->gc);
    // The server lets the memory go before we do.
    XSync(p->display, False);
    for (ShmImage &shm : p->images)
        shm_image_destroy(&shm);
    free(p->row);
    free(p);
}

// GL rows run bottom up, an image's top down: turns over the part of rows
// top..top+height-1 from column x, width pixels wide.
static void rows_reverse(XImage *image, int x, int top, int width, int height, char *row)
{
    size_t stride = size_t(image->bytes_per_line);
    size_t bytes = size_t(width) * 4;
    char *start = image->data + size_t(top) * stride + size_t(x) * 4;
    for (int a = 0, b = height - 1; a < b; a++, b--) {
        char *ra = start + size_t(a) * stride;
        char *rb = start + size_t(b) * stride;
        memcpy(row, ra, bytes);
        memcpy(ra, rb, bytes);
        memcpy(rb, row, bytes);
    }
}

void shm_present_put(ShmPresent *p, int x, int y, int width, int height)
{
    Display *dpy = p->display;
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > p->width ||
        y + height > p->height)
        return;
    // The filter of a scaled image reaches past any part: the whole goes.
    if (p->source) {
        x = y = 0;
        width = p->width;
        height = p->height;
    }
    ShmImage *shm = &p->images[p->next];
    p->next = (p->next + 1) % SHM_PRESENT_IMAGES;
    // The server copies from the memory while it processes the put, so the
    // memory is ours again once a later request has been answered; with two
    // images the frame loop's sync has all but always seen to that.
    if (shm->put_serial && LastKnownRequestProcessed(dpy) < shm->put_serial)
        XSync(dpy, False);

    XImage *image = shm->image;
    // The part's top row in the image, which runs top down.
    int top = p->height - y - height;
    GLint read_buffer = 0, draw_buffer = 0;
    glGetIntegerv(GL_READ_BUFFER, &read_buffer);
    glGetIntegerv(GL_DRAW_BUFFER, &draw_buffer);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, image->bytes_per_line / 4);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
    glPixelStorei(GL_PACK_LSB_FIRST, GL_FALSE);
    if (p->rows_top_first)
        glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
    glReadBuffer(GLenum(draw_buffer));
    // BGRA bytes are the pixels 0x..RRGGBB stored least significant first.
    char *part = image->data + size_t(top) * size_t(image->bytes_per_line) + size_t(x) * 4;
    glReadPixels(x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, part);
    glReadBuffer(GLenum(read_buffer));
    glPopClientAttrib();
    if (!p->rows_top_first)
        rows_reverse(image, x, top, width, height, p->row);

    shm->put_serial = NextRequest(dpy);
    XShmPutImage(dpy, p->source ? p->pixmap : p->window, p->gc, image, x, top, x, top,
                 unsigned(width), unsigned(height), False);
    if (p->source)
        XRenderComposite(dpy, PictOpSrc, p->source, None, p->target, 0, 0, 0, 0, 0, 0,
                         unsigned(p->window_width), unsigned(p->window_height));
    XFlush(dpy);
}
