// Frozen attributes named in a box entry wait between jbox_new and jbox_ready.
#pragma once

#include "kiv/jbox.h"

struct _dictionary;

namespace kiv::patcher {

// Records the entry's "frozen_box_attributes" as pending.
void pend_frozen_attributes(t_jbox* b, struct _dictionary* d);
// Freezes every pending attribute at its present (just loaded) value; drops the list.
void freeze_pending_attributes(t_jbox* b);
// The attribute-attribute set on this box's own copy of the attribute (added when missing).
void set_attr_attr(t_jbox* b, symbol* name, symbol* attrattr, symbol* type, long ac, atom* av);

}  // namespace kiv::patcher
