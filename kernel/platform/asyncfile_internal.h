// What the ring of the asynchronous file thread and the request layer share.
#pragma once

#include "kiv/asyncfile.h"

namespace kiv::asyncfile {

// Starts the thread and installs the quit task on the first call; later calls do nothing.
void ensure_started();

// Whether the thread has been asked to quit, by the quit task or a client's quit request: no
// request but quit is taken any more. Off the thread, returns once the thread has carried out
// what was queued before the quit.
bool closed();

// Carries out one request other than quit on the calling thread, setting its actual count
// and result; does not call the callback.
void perform(t_asyncfile_params* p);

}  // namespace kiv::asyncfile
