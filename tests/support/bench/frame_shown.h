/* For a preloaded counter (frame_counter.c, work_counter.c): calls the file's
 * own frame_shown() after every frame the program shows, that is after each
 * eglSwapBuffers or, for a program that presents frames drawn off screen,
 * each XShmPutImage. Include it after frame_shown() is defined. */
#include <dlfcn.h>

typedef unsigned int (*swap_fn)(void *, void *);

unsigned int eglSwapBuffers(void *display, void *surface)
{
    static swap_fn next;
    if (!next)
        next = (swap_fn)dlsym(RTLD_NEXT, "eglSwapBuffers");
    unsigned int ok = next(display, surface);
    frame_shown();
    return ok;
}

typedef int (*put_fn)(void *, unsigned long, void *, void *, int, int, int, int, unsigned int,
                      unsigned int, int);

int XShmPutImage(void *display, unsigned long drawable, void *gc, void *image, int src_x,
                 int src_y, int dst_x, int dst_y, unsigned int width, unsigned int height,
                 int send_event)
{
    static put_fn next;
    if (!next)
        next = (put_fn)dlsym(RTLD_NEXT, "XShmPutImage");
    int ok = next(display, drawable, gc, image, src_x, src_y, dst_x, dst_y, width, height,
                  send_event);
    frame_shown();
    return ok;
}
