// The creation receiver: the one instance of the "nobox" class "#N", bound to the symbol
// "#N". Creators installed by the older class interface are methods of its class; typed
// calls on it build objects by class name.
#pragma once

#include "kiv/types.h"

KIV_BEGIN_C

// Start-up step: makes the class "#N" once (registration hooks run, registered in "nobox"),
// allocates its instance and binds "#N" to it. 0, or -1 when the class or the instance
// cannot be made.
t_kiv_err qnew_init(void);

KIV_END_C

namespace kiv::objects {

// The receiver, or null before qnew_init.
object* creation_receiver();
// Shutdown: unbinds "#N" and frees the instance (the class stays registered).
void creation_receiver_free();

}  // namespace kiv::objects
