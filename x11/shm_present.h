// Presenting a frame drawn off screen: the GL's pixels are read into an image
// in memory shared with the X server, which copies it into the window. A
// software rasteriser's own swap sends every frame's pixels through the
// connection instead, at a cost to both sides.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>

// One image in shared memory, with the request that last put it: the
// server has read the memory once it has processed that. 0 before the first.
struct ShmImage {
    XImage *image;
    XShmSegmentInfo segment;
    unsigned long put_serial;
    int attached;
};

// Two images taken in turn, so that a frame is read back while the server
// may still be copying the last one.
enum { SHM_PRESENT_IMAGES = 2 };

struct ShmPresent {
    Display *display;
    Window window;
    GC gc;
    ShmImage images[SHM_PRESENT_IMAGES];
    int next;             // the image the next frame goes into
    int width, height;
    // The window's size, which the image is scaled up to where it is
    // smaller (a window larger than the GL can draw): the image is put in a
    // pixmap of its size, which the server draws scaled onto the window.
    // Without the render extension it is put as it is, at the top left.
    int window_width, window_height;
    Pixmap pixmap;
    Picture source, target;
    int rows_top_first;   // the GL can read rows top first (GL_MESA_pack_invert)
    char *row;            // room for one row, to turn the image over otherwise
};

// Whether windows of this visual and depth can be presented so: the display
// is local (on the same machine: the memory is shared) and offers MIT-SHM,
// and the visual takes 8-bit red, green and blue in a 32-bit pixel, laid out
// as the GL's BGRA bytes.
int shm_present_possible(Display *dpy, Visual *visual, int depth);

// The X side of the pixel layout above, from plain values: a true-colour
// visual of depth 24 with these masks, 32 bits a pixel, least significant
// byte first.
int shm_present_format_fits(int visual_class, int depth, unsigned long red_mask,
                            unsigned long green_mask, unsigned long blue_mask,
                            int bits_per_pixel, int byte_order);

// Images of width x height for a window of window_width x window_height,
// their memory attached by the server; null when the server refuses it (the
// error is caught, not fatal). The segments are marked for removal at once:
// each goes when both sides have let it go, however the process ends.
ShmPresent *shm_present_create(Display *dpy, Window window, Visual *visual, int depth, int width,
                               int height, int window_width, int window_height);
void shm_present_destroy(ShmPresent *present);

// Reads the part x, y, width x height (the GL's window pixels, from the
// bottom left; within the image) of the current GL context's draw buffer, of
// the image's size, into the next image and puts that part on the window;
// the rest of the window keeps what it shows. An image scaled up to the
// window is read and drawn whole. Waits first, if need be, until the server
// has read that image's last frame.
void shm_present_put(ShmPresent *present, int x, int y, int width, int height);
