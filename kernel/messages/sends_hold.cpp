// Holds taken from outside any send, with the send hold's rule for frees.
#include "kiv/sendhold.h"

#include "messages/outlet_frame.h"

extern "C" {

KIV_EXPORT void sends_hold(void)
{
    ++kiv::objects::t_outlet_thread.depth;
}

KIV_EXPORT void sends_release(void)
{
    kiv::objects::outlet_thread_record& tr = kiv::objects::t_outlet_thread;
    if (tr.depth > 0 && --tr.depth == 0 && (tr.overflow != 0 || tr.pending != nullptr))
        kiv::objects::outlet_frame_leave_outermost(tr);
}

}  // extern "C"
