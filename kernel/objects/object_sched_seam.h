// What object allocation and teardown need from layers that come later: the scheduler,
// the deferred queue, event contexts, superclass construction, kernel start-up and the
// application's parameter support. The bodies are the least form until those layers
// take them over.
#pragma once

#include "kiv/class.h"

namespace kiv::objects {

// The object's scheduler (own, its patcher's, else the global one). Null: no scheduler
// layer yet, which callers treat as the timer lock's owner.
void* sched_seam_fromobject(void* x);
// The global scheduler, or null.
void* sched_seam_global();
// Takes and releases the lock that guards a scheduler (g_timer_critical for null).
void sched_seam_lock(void* scheduler);
void sched_seam_unlock(void* scheduler);
// Removes every clock of the object from the scheduler's list. No clocks yet: nothing.
void sched_seam_purgeclocks(void* scheduler, void* x);
// Frees the scheduler when the object owns it. No schedulers yet: nothing.
void sched_seam_free_if_owned(void* scheduler, void* x);
// Unlinks the object's elements from the deferred queue. No queue yet: nothing.
void queue_seam_purge_object(void* x);
// Clears the object from this thread's event contexts. None yet: nothing.
void eventcontext_seam_clear_object(void* x);
// The application's parameter for an object of a parameter-capable class. Nothing yet.
void parameter_seam_alloc(void* x);

// This thread's construction class (set by a superclass constructor call), or null.
kivclass* construction_class_get();
void construction_class_set(kivclass* c);

// Whether the object layer has started. Start-up clears it while it sets the kernel up
// and sets it when the object layer is ready; until start-up takes it over it is set.
bool object_layer_started();
void object_layer_set_started(bool started);

}  // namespace kiv::objects
