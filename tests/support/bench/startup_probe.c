/* Preloaded into the program to see where start-up time goes: wraps the
 * library calls that start-up is made of and, for the first calls of each,
 * appends to the file named by BENCH_LOG one line
 *
 *   S <name> <start ms> <length ms> <main-thread cpu ms at the end>
 *
 * times counted from BENCH_T0 (wall-clock seconds.microseconds noted by the
 * launcher just before exec). Calls made again later (a second font, every
 * frame's swap) are not logged after the first swap, so the lines describe
 * the road from exec to the first frame (shown by eglSwapBuffers, or by
 * XShmPutImage where the program draws off screen). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int log_fd = -1;
static double t0_seconds;
static int first_swap_done;

static double now_ms(void)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (now.tv_sec + now.tv_nsec * 1e-9 - t0_seconds) * 1e3;
}

static double cpu_ms(void)
{
    struct timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec * 1e-6;
}

static void note(const char *name, double start)
{
    if (log_fd < 0 || first_swap_done)
        return;
    char line[160];
    int n = snprintf(line, sizeof line, "S %s %.2f %.2f %.2f\n", name, start, now_ms() - start,
                     cpu_ms());
    if (write(log_fd, line, (size_t)n) < 0) {
        /* nothing to be done about a full disk here */
    }
}

__attribute__((constructor)) static void startup_probe_start(void)
{
    const char *t0 = getenv("BENCH_T0");
    if (t0)
        t0_seconds = strtod(t0, NULL);
    const char *path = getenv("BENCH_LOG");
    if (path)
        log_fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    note("constructor", now_ms());
}

/* WRAP(ret, name, (params), (args)): a wrapper that times name. */
#define WRAP(ret, name, params, args)                                    \
    ret name params                                                      \
    {                                                                    \
        static ret (*next) params;                                       \
        if (!next)                                                       \
            next = (ret(*) params)dlsym(RTLD_NEXT, #name);               \
        double start = now_ms();                                         \
        ret result = next args;                                          \
        note(#name, start);                                              \
        return result;                                                   \
    }
#define WRAP_VOID(name, params, args)                                    \
    void name params                                                     \
    {                                                                    \
        static void (*next) params;                                      \
        if (!next)                                                       \
            next = (void(*) params)dlsym(RTLD_NEXT, #name);              \
        double start = now_ms();                                         \
        next args;                                                       \
        note(#name, start);                                              \
    }

typedef void *P;
typedef unsigned int U;

WRAP(P, XtAppInitialize, (P a, const char *b, P c, U d, int *e, char **f, char **g, P h, U i),
     (a, b, c, d, e, f, g, h, i))
WRAP(P, XOpenDisplay, (const char *a), (a))
WRAP_VOID(XtRealizeWidget, (P a), (a))
WRAP(unsigned long, XCreateWindow,
     (P a, unsigned long b, int c, int d, U e, U f, U g, int h, U i, P j, unsigned long k, P l),
     (a, b, c, d, e, f, g, h, i, j, k, l))
WRAP(int, XMapRaised, (P a, unsigned long b), (a, b))
WRAP(int, XMapWindow, (P a, unsigned long b), (a, b))
WRAP(P, eglGetPlatformDisplay, (U a, P b, const long *c), (a, b, c))
WRAP(U, eglInitialize, (P a, int *b, int *c), (a, b, c))
WRAP(U, eglChooseConfig, (P a, const int *b, P *c, int d, int *e), (a, b, c, d, e))
WRAP(P, eglCreatePlatformWindowSurface, (P a, P b, P c, const long *d), (a, b, c, d))
WRAP(U, eglBindAPI, (U a), (a))
WRAP(P, eglCreateContext, (P a, P b, P c, const int *d), (a, b, c, d))
WRAP(U, eglMakeCurrent, (P a, P b, P c, P d), (a, b, c, d))
WRAP(P, XftNameParse, (const char *a), (a))
WRAP(P, XftFontMatch, (P a, int b, P c, P d), (a, b, c, d))
WRAP(P, XftFontOpenPattern, (P a, P b), (a, b))
WRAP_VOID(XftTextExtentsUtf8, (P a, P b, const unsigned char *c, int d, P e), (a, b, c, d, e))
WRAP_VOID(XftDrawStringUtf8, (P a, P b, P c, int d, int e, const unsigned char *f, int g),
          (a, b, c, d, e, f, g))
WRAP_VOID(glNewList, (U a, U b), (a, b))
WRAP_VOID(glEndList, (void), ())
WRAP_VOID(glCallList, (U a), (a))
WRAP_VOID(glClear, (U a), (a))
WRAP_VOID(glFlush, (void), ())
WRAP_VOID(glFinish, (void), ())
WRAP(int, gluBuild2DMipmaps, (U a, int b, int c, int d, U e, U f, const void *g),
     (a, b, c, d, e, f, g))
WRAP_VOID(glTexImage2D, (U a, int b, int c, int d, int e, int f, U g, U h, const void *i),
          (a, b, c, d, e, f, g, h, i))
WRAP(P, XGetSubImage,
     (P a, unsigned long b, int c, int d, U e, U f, unsigned long g, int h, P i, int j, int k),
     (a, b, c, d, e, f, g, h, i, j, k))

U eglSwapBuffers(P a, P b)
{
    static U (*next)(P, P);
    if (!next)
        next = (U(*)(P, P))dlsym(RTLD_NEXT, "eglSwapBuffers");
    double start = now_ms();
    U result = next(a, b);
    note("eglSwapBuffers", start);
    first_swap_done = 1;
    return result;
}

/* A program that draws its frames off screen shows them with XShmPutImage. */
int XShmPutImage(P a, unsigned long b, P c, P d, int e, int f, int g, int h, U i, U j, int k)
{
    static int (*next)(P, unsigned long, P, P, int, int, int, int, U, U, int);
    if (!next)
        next = (int (*)(P, unsigned long, P, P, int, int, int, int, U, U, int))dlsym(
            RTLD_NEXT, "XShmPutImage");
    double start = now_ms();
    int result = next(a, b, c, d, e, f, g, h, i, j, k);
    note("XShmPutImage", start);
    first_swap_done = 1;
    return result;
}

WRAP(P, eglCreatePbufferSurface, (P a, P b, const int *c), (a, b, c))
WRAP(int, XShmAttach, (P a, P b), (a, b))
WRAP(int, XAllocColor, (P a, unsigned long b, P c), (a, b, c))
WRAP(int, XParseColor, (P a, unsigned long b, const char *c, P d), (a, b, c, d))
WRAP(int, XSync, (P a, int b), (a, b))
WRAP(int, XGetWindowAttributes, (P a, unsigned long b, P c), (a, b, c))
WRAP(P, XGetVisualInfo, (P a, long b, P c, int *d), (a, b, c, d))
WRAP(int, XftColorAllocName, (P a, P b, unsigned long c, const char *d, P e), (a, b, c, d, e))
WRAP(P, XftDrawCreate, (P a, unsigned long b, P c, unsigned long d), (a, b, c, d))
WRAP(int, XClearWindow, (P a, unsigned long b), (a, b))
WRAP(P, XCreateGC, (P a, unsigned long b, unsigned long c, P d), (a, b, c, d))
