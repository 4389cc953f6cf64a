// Registering a parameter object under a long name unique within its hub.
#pragma once

#include "param/param_internal.h"

namespace kiv::params {

// Copies the state a deleted parameter left in its bogus entry (undo of the deletion).
void param_object_take_state(t_param_object* x, const t_param_object* e);

}  // namespace kiv::params
