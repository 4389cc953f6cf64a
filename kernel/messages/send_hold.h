// Counts a call into an object as a send of the calling thread: a box or patcher freed while
// it runs (by the callee itself, or by what its own sends reach) is freed when it returns.
#pragma once

#include "messages/outlet_frame.h"

namespace kiv::objects {

class send_hold {
public:
    send_hold() : tr_(t_outlet_thread) { ++tr_.depth; }
    ~send_hold()
    {
        if (--tr_.depth == 0 && __builtin_expect(tr_.overflow != 0 || tr_.pending != nullptr, 0))
            outlet_frame_leave_outermost(tr_);
    }
    send_hold(const send_hold&) = delete;
    send_hold& operator=(const send_hold&) = delete;

private:
    outlet_thread_record& tr_;
};

}  // namespace kiv::objects
