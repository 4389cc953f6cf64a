// The note-value table: note-value names ("4n", dotted "4nd", triplet "4nt") and their ticks
// at 480 ticks per quarter note.
#pragma once

#include "kiv/symbol.h"

namespace kiv::time {

// The ticks of a note-value name; false when it is not one.
bool note_value_ticks(symbol* name, double* ticks);
// The shortest note value not shorter than ticks (ticks truncated); null when every one is
// shorter.
symbol* note_value_at_least(double ticks, double* value_ticks);

}  // namespace kiv::time
