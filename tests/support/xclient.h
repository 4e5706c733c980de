// NOTE: test files include <gtest/gtest.h> before this header.
// Small X client helpers for end-to-end tests: find the program's windows,
// read their pixels and properties.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// Top-level windows (children of the root, or their children) whose
// _NET_WM_PID is pid and which are viewable; waits up to timeout seconds
// for at least `count` of them.
std::vector<Window> wait_for_windows_of_pid(Display *dpy, pid_t pid, size_t count, double timeout);

struct Pixels {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;   // 0xRRGGBB, row 0 first
    uint32_t at(int x, int y) const { return rgb[size_t(y) * width + x]; }
};

// Reads the on-screen part of the window (TrueColor servers).
bool grab_window(Display *dpy, Window window, Pixels *out);

// The 32-bit CARDINAL/ATOM items of a property, empty when absent.
std::vector<unsigned long> window_property_longs(Display *dpy, Window window, const char *name);
std::string window_property_text(Display *dpy, Window window, const char *name);

// What a window manager sends when the user closes the window: a
// WM_PROTOCOLS message asking for WM_DELETE_WINDOW. Synced, so it has
// reached the server on return.
void send_close_request(Display *dpy, Window window);

// From here on the process ignores X errors: a request of its own on one of
// the program's windows, which may be gone, ends nothing.
void x_errors_ignore(void);
// Unmaps the window; synced, so the server has done it on return.
void window_unmap(Display *dpy, Window window);

// A connection of the test's own that ignores X errors: the engine's windows
// go with it when it fails, and a request of the test's on one of them must
// not end the test program too.
struct TolerantClient {
    Display *dpy;
    TolerantClient();
    ~TolerantClient();
    TolerantClient(const TolerantClient &) = delete;
    TolerantClient &operator=(const TolerantClient &) = delete;
    Window root() const { return DefaultRootWindow(dpy); }
};
