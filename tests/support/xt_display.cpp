/*
 * Opens an X connection and hands its resource lines to the toolkit as -xrm options, so they enter
 * the display's database by ordinary command-line parsing.
 */
#include "support/xt_display.h"

#include <X11/Intrinsic.h>

XrmArguments::XrmArguments(const std::vector<std::string> &lines) : words_{"engine"}
{
    for (const std::string &line : lines) {
        words_.push_back("-xrm");
        words_.push_back(line);
    }
    // Pointers are taken only after the last push_back, because a growing words_ may move its
    // strings.
    for (std::string &w : words_)
        pointers_.push_back(w.data());
    pointers_.push_back(nullptr);
    argc = int(words_.size());
}

Display *xt_open_display(const std::vector<std::string> &lines, const char *display_name)
{
    static XtAppContext app;
    if (!app) {
        XtToolkitInitialize();
        app = XtCreateApplicationContext();
    }
    Display *dpy = XOpenDisplay(display_name);
    if (!dpy)
        return nullptr;
    XrmArguments args(lines);
    XtDisplayInitialize(app, dpy, "engine", "Engine", nullptr, 0, &args.argc, args.argv());
    return dpy;
}
