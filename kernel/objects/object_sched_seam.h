// What object allocation and teardown need from layers that come later: the deferred
// queue, superclass construction and kernel start-up. The bodies are the least form until
// those layers take them over.
#pragma once

#include "kiv/class.h"
#include "objects/object_queue_seam.h"

namespace kiv::objects {

// This thread's construction class (set by a superclass constructor call), or null.
kivclass* construction_class_get();
void construction_class_set(kivclass* c);

// Whether the object layer has started. Start-up clears it while it sets the kernel up
// and sets it when the object layer is ready; until start-up takes it over it is set.
bool object_layer_started();
void object_layer_set_started(bool started);

}  // namespace kiv::objects
