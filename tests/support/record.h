// NOTE: test files include <gtest/gtest.h> before this header.
// Counting the requests a client makes, through the X server's RECORD
// extension.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/record.h>

// Counts the requests of one major opcode (a core request, or every request
// of an extension) made by the client that owns a given window, on the
// server DISPLAY names.
class RequestCount {
public:
    RequestCount(Window owned_by, int opcode);
    ~RequestCount();
    RequestCount(const RequestCount &) = delete;
    RequestCount &operator=(const RequestCount &) = delete;
    bool started() const { return started_; }

    // The requests recorded so far, with what the server has sent by now.
    long so_far();
    // After the client has ended: everything it sent has been recorded.
    long total();

private:
    static void take(XPointer self_pointer, XRecordInterceptData *data);

    int opcode_;
    Display *control_ = nullptr;
    Display *data_ = nullptr;
    XRecordContext context_ = 0;
    bool started_ = false;
    bool ended_ = false;
    long count_ = 0;
};
