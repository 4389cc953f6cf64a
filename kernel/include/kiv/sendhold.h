/* Holding the frees of the calling thread's sends: a box or patcher freed while a hold lasts
   is cut off at once and freed when the outermost hold or send ends, as one freed inside a
   send is. For calls into objects that come from outside any send and whose callers still
   read what the objects reach, such as a window being shown. */
#ifndef KIV_SENDHOLD_H
#define KIV_SENDHOLD_H

#include "kiv/types.h"

KIV_BEGIN_C

KIV_EXPORT void sends_hold(void);
/* Ends the hold; the frees it kept run when it was the outermost hold or send. */
KIV_EXPORT void sends_release(void);

KIV_END_C

#ifdef __cplusplus
namespace kiv {

// A hold for the life of the guard.
class SendsHeld {
public:
    SendsHeld() { sends_hold(); }
    ~SendsHeld() { sends_release(); }
    SendsHeld(const SendsHeld&) = delete;
    SendsHeld& operator=(const SendsHeld&) = delete;
};

}  // namespace kiv
#endif

#endif
