// Connections opened through the toolkit with a resource database of the
// test's choosing.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

// A command line "engine -xrm LINE ..." in the form the toolkit parses.
class XrmArguments {
public:
    explicit XrmArguments(const std::vector<std::string> &lines);
    int argc = 0;
    char **argv() { return pointers_.data(); }

private:
    std::vector<std::string> words_;
    std::vector<char *> pointers_;
};

// A new connection to display_name (DISPLAY when null) whose database holds
// the given resource lines (such as "engine.multiSample: true"), initialised
// as engine / Engine in one application context shared by the program.
// NOTE: EGL keeps its own state on a connection, so tests that make contexts
// leave theirs open.
Display *xt_open_display(const std::vector<std::string> &lines,
                         const char *display_name = nullptr);
