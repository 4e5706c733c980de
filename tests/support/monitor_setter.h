// Plays the part of a desktop's monitor configuration on a test's own
// server: monitors set and removed through RandR.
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

    // The first monitor set takes the screen's one output; the others none.
    void set(const char *name, MonitorBox box);
    void remove(const char *name);

private:
    Display *dpy_ = nullptr;
    bool output_taken_ = false;
};
