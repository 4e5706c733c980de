// Plays the part of a desktop's monitor configuration on a private X
// server, through RandR 1.5 monitors.
#pragma once

#include <X11/Xlib.h>

#include <string>

struct MonitorBox {
    int x, y, width, height;
};

// NOTE: the server forgets monitors set this way when the client that set
// them goes, so the connection is held while the program runs.
class MonitorSetter {
public:
    explicit MonitorSetter(const std::string &display);
    ~MonitorSetter();
    MonitorSetter(const MonitorSetter &) = delete;
    MonitorSetter &operator=(const MonitorSetter &) = delete;
    bool ok() const { return dpy_ != nullptr; }
    Display *display() const { return dpy_; }

    // The first monitor set takes the screen's one output; the others none.
    // Synced: the server has it on return.
    void set(const char *name, MonitorBox box);
    void remove(const char *name);

private:
    Display *dpy_ = nullptr;
    bool output_taken_ = false;
};
