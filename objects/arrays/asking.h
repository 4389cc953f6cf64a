// What the operators that ask the patch about every element share: a run over a private copy
// of the input, a recursive mutex released around every send so that the answer can come back
// from within the send or later from any thread, and a count of runs that tells a send when
// its run was dropped or replaced meanwhile.
#pragma once

#include <functional>

#include "arrays/array_op.h"

namespace kiv::objects::arrays {

struct Asking {
    t_systhread_mutex mutex;
    t_atomarray* copy;      // the run's copy of the input (owning clones); null while idle
    long index;             // the element asked about
    char inside;            // the element is being sent
    unsigned long started;  // runs started or dropped so far
};

void asking_init(Asking& a);
void asking_free(Asking& a);
// Drops the run (the copy) and counts it.
void asking_drop(Asking& a);
// Starts a run over a copy of the atoms; false (nothing started) when there are none.
bool asking_start(Asking& a, long ac, const atom* av);
long asking_count(const Asking& a);

// With the mutex held: sends the index of the element asked about, then the element made
// ready to leave, then whatever more sends; the mutex is released meanwhile. False when the
// run was dropped or replaced during the sends.
bool asking_send(Asking& a, void* index_outlet, void* element_outlet, const std::function<void()>& more = {});

// Runs f with the mutex released (a result being sent).
void asking_unlocked(Asking& a, const std::function<void()>& f);

}  // namespace kiv::objects::arrays
