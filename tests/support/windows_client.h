// The test side of the fixture mode: start it, read its log, and talk to it
// as another X client would (XTest keys and clicks, client messages, bells).
// NOTE: include <gtest/gtest.h> before this header.
#pragma once

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <X11/keysym.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/xclient.h"

namespace client {

// The test program under the name "fixture", so the harness's messages
// begin with "fixture: ".
inline std::string fixture_path()
{
    static std::string path;
    if (!path.empty())
        return path;
    std::string self = test_program_path();
    if (self.empty())
        return "";
    char dir[] = "/tmp/engine-fixture-XXXXXX";
    if (!mkdtemp(dir))
        return "";
    path = std::string(dir) + "/fixture";
    if (symlink(self.c_str(), path.c_str()) != 0)
        path.clear();
    return path;
}

inline bool start_fixture(Process *process, const std::vector<std::string> &args,
                          std::vector<std::string> env = {}, const std::string &display = "")
{
    std::vector<std::string> argv = {fixture_path()};
    argv.insert(argv.end(), args.begin(), args.end());
    env.push_back("WINDOWS_FIXTURE=1");
    if (!display.empty())
        env.push_back("DISPLAY=" + display);
    RunOptions options;
    options.env = env;
    return process->start(argv, options);
}

inline std::vector<std::string> log_lines(const std::string &err)
{
    std::vector<std::string> lines;
    const std::string tag = "fixture-log: ";
    size_t start = 0;
    while (start < err.size()) {
        size_t end = err.find('\n', start);
        if (end == std::string::npos)
            end = err.size();
        std::string line = err.substr(start, end - start);
        if (line.compare(0, tag.size(), tag) == 0)
            lines.push_back(line.substr(tag.size()));
        start = end + 1;
    }
    return lines;
}

// Lines of standard error that are not the fixture's log.
inline std::string messages(const std::string &err)
{
    std::string out;
    size_t start = 0;
    while (start < err.size()) {
        size_t end = err.find('\n', start);
        if (end == std::string::npos)
            end = err.size();
        std::string line = err.substr(start, end - start);
        if (line.compare(0, 13, "fixture-log: ") != 0)
            out += line + "\n";
        start = end + 1;
    }
    return out;
}

// A connection of the test's own, to DISPLAY unless named.
struct Connection {
    Display *dpy = nullptr;
    explicit Connection(const std::string &name = "")
    {
        dpy = XOpenDisplay(name.empty() ? nullptr : name.c_str());
    }
    ~Connection()
    {
        if (dpy)
            XCloseDisplay(dpy);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    Window root() const { return DefaultRootWindow(dpy); }
};

inline bool has_line(const std::vector<std::string> &lines, const std::string &line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

inline int count_lines(const std::vector<std::string> &lines, const std::string &line)
{
    return int(std::count(lines.begin(), lines.end(), line));
}

// Waits until done() holds, or the process has ended, or the deadline (a
// guard against hangs, not a measurement) passes.
template <typename Done> bool wait_for(Process *process, Done done, double timeout)
{
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (done())
            return true;
        if (!process->running())
            return false;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec - start.tv_sec + (now.tv_nsec - start.tv_nsec) * 1e-9 > timeout)
            return false;
        usleep(10000);
    }
}

// Waits until the log holds a line starting with prefix.
inline bool wait_for_log(Process *process, const std::string &prefix, double timeout = 30)
{
    return wait_for(
        process,
        [&] {
            for (const auto &line : log_lines(process->err_so_far()))
                if (line.compare(0, prefix.size(), prefix) == 0)
                    return true;
            return false;
        },
        timeout);
}

// Waits until the log holds at least count lines equal to line.
inline bool wait_for_count(Process *process, const std::string &line, int count, double timeout = 30)
{
    return wait_for(
        process, [&] { return count_lines(log_lines(process->err_so_far()), line) >= count; },
        timeout);
}

inline std::string hex(unsigned long id)
{
    char text[32];
    snprintf(text, sizeof text, "0x%lx", id);
    return text;
}

// The window the fixture started on, from its "windows" line.
inline std::vector<Window> fixture_windows(Process *process)
{
    for (const auto &line : log_lines(process->err_so_far())) {
        unsigned long w1, w2;
        if (sscanf(line.c_str(), "windows 0x%lx 0x%lx", &w1, &w2) == 2) {
            std::vector<Window> out = {w1};
            if (w2)
                out.push_back(w2);
            return out;
        }
    }
    return {};
}

// NOTE: the test programs do not link libXtst; its two calls are looked up.
struct XTest {
    int (*key)(Display *, unsigned int, Bool, unsigned long) = nullptr;
    int (*button)(Display *, unsigned int, Bool, unsigned long) = nullptr;
};

inline const XTest &xtest()
{
    static XTest calls;
    static bool loaded;
    if (!loaded) {
        loaded = true;
        void *lib = dlopen("libXtst.so.6", RTLD_NOW);
        if (lib) {
            calls.key = reinterpret_cast<decltype(calls.key)>(dlsym(lib, "XTestFakeKeyEvent"));
            calls.button =
                reinterpret_cast<decltype(calls.button)>(dlsym(lib, "XTestFakeButtonEvent"));
        }
    }
    return calls;
}

inline int XTestFakeKeyEvent(Display *dpy, unsigned int code, Bool down, unsigned long delay)
{
    return xtest().key ? xtest().key(dpy, code, down, delay) : 0;
}

inline int XTestFakeButtonEvent(Display *dpy, unsigned int button, Bool down, unsigned long delay)
{
    return xtest().button ? xtest().button(dpy, button, down, delay) : 0;
}

// Keys and clicks as the user makes them: XTest, with the focus or the
// pointer on the window.
struct Keyboard {
    Display *dpy;

    void focus(Window window)
    {
        XSetInputFocus(dpy, window, RevertToPointerRoot, CurrentTime);
        XSync(dpy, False);
    }

    void press(KeySym keysym, std::vector<KeySym> modifiers = {})
    {
        for (KeySym m : modifiers)
            XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, m), True, 0);
        KeyCode code = XKeysymToKeycode(dpy, keysym);
        XTestFakeKeyEvent(dpy, code, True, 0);
        XTestFakeKeyEvent(dpy, code, False, 0);
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
            XTestFakeKeyEvent(dpy, XKeysymToKeycode(dpy, *it), False, 0);
        XSync(dpy, False);
    }

    void click(Window window, unsigned int button)
    {
        XWindowAttributes attributes;
        XGetWindowAttributes(dpy, window, &attributes);
        XWarpPointer(dpy, None, window, 0, 0, 0, 0, attributes.width / 2, attributes.height / 2);
        XSync(dpy, False);
        XTestFakeButtonEvent(dpy, button, True, 0);
        XTestFakeButtonEvent(dpy, button, False, 0);
        XSync(dpy, False);
    }

    // F12 is served by the fixture after everything sent before it.
    bool sentinel(Process *process, int *count)
    {
        press(XK_F12);
        ++*count;
        return wait_for_log(process, "sentinel " + std::to_string(*count) + " ");
    }
};

// Counts the bells rung on the server, as XKB reports them.
struct BellWatch {
    Display *dpy;
    int xkb_event = -1;

    bool begin()
    {
        int opcode, error, major = XkbMajorVersion, minor = XkbMinorVersion;
        if (!XkbQueryExtension(dpy, &opcode, &xkb_event, &error, &major, &minor))
            return false;
        XkbSelectEvents(dpy, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
        XSync(dpy, False);
        return true;
    }

    int take()
    {
        XSync(dpy, False);
        int bells = 0;
        while (XPending(dpy)) {
            XEvent event;
            XNextEvent(dpy, &event);
            if (event.type == xkb_event &&
                reinterpret_cast<XkbAnyEvent *>(&event)->xkb_type == XkbBellNotify)
                bells++;
        }
        return bells;
    }
};

inline void send_client_message(Display *dpy, Window window, Atom type, long data0, long data1 = 0)
{
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = data0;
    event.xclient.data.l[1] = data1;
    event.xclient.data.l[2] = long(window);
    XSendEvent(dpy, window, False, 0, &event);
    XSync(dpy, False);
}

inline Atom atom(Display *dpy, const char *name)
{
    return XInternAtom(dpy, name, False);
}

}  // namespace client
