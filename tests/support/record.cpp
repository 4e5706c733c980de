// The RECORD counter: one connection controls the context, another receives
// what it records.
#include "support/record.h"

#include <unistd.h>

RequestCount::RequestCount(Window owned_by, int opcode) : opcode_(opcode)
{
    control_ = XOpenDisplay(nullptr);
    data_ = XOpenDisplay(nullptr);
    if (!control_ || !data_)
        return;
    XRecordClientSpec client = owned_by;
    XRecordRange *range = XRecordAllocRange();
    // An extension's requests have major opcodes from 128 on, and are
    // recorded by major and minor opcode.
    if (opcode < 128) {
        range->core_requests.first = (unsigned char)opcode;
        range->core_requests.last = (unsigned char)opcode;
    } else {
        range->ext_requests.ext_major.first = (unsigned char)opcode;
        range->ext_requests.ext_major.last = (unsigned char)opcode;
        range->ext_requests.ext_minor.first = 0;
        range->ext_requests.ext_minor.last = 0xffff;
    }
    context_ = XRecordCreateContext(control_, 0, &client, 1, &range, 1);
    XFree(range);
    XSync(control_, False);
    // The context is live once the server says its data starts.
    if (context_ && XRecordEnableContextAsync(data_, context_, take, (XPointer)this))
        for (int i = 0; i < 10000 && !started_; i++) {
            XRecordProcessReplies(data_);
            if (!started_)
                usleep(1000);
        }
}

RequestCount::~RequestCount()
{
    if (context_) {
        // Sent now: the data connection's close waits for the end of the
        // data, which only the disable brings.
        XRecordDisableContext(control_, context_);
        XRecordFreeContext(control_, context_);
        XSync(control_, False);
    }
    if (data_)
        XCloseDisplay(data_);
    if (control_)
        XCloseDisplay(control_);
}

long RequestCount::so_far()
{
    if (data_)
        XRecordProcessReplies(data_);
    return count_;
}

long RequestCount::total()
{
    XRecordDisableContext(control_, context_);
    XSync(control_, False);
    for (int i = 0; i < 1000 && !ended_; i++) {
        XRecordProcessReplies(data_);
        if (!ended_)
            usleep(1000);
    }
    return count_;
}

void RequestCount::take(XPointer self_pointer, XRecordInterceptData *data)
{
    RequestCount *self = reinterpret_cast<RequestCount *>(self_pointer);
    if (data->category == XRecordFromClient && data->data_len > 0 &&
        data->data[0] == self->opcode_)
        self->count_++;
    if (data->category == XRecordStartOfData)
        self->started_ = true;
    if (data->category == XRecordEndOfData)
        self->ended_ = true;
    XRecordFreeData(data);
}
