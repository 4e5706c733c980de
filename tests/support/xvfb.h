// A private Xvfb for a test program: started with -displayfd on a free
// display, stopped in the destructor (and killed with the test program if it dies).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer() { stop(); }
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    // Extra arguments, for example {"-screen", "0", "640x480x8", "-cc", "3"}.
    // The default screen is 1280x1024x24.
    bool start(const std::vector<std::string> &args = {});
    void stop();
    const std::string &display() const { return display_; }   // ":N"
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// The server the test program's main started; DISPLAY names it.
XvfbServer &default_xvfb();
