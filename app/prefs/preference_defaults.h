// The preferences as the program reads them until a preferences store keeps them: each name
// with its built-in value, and the reader that the view, the editor and the undo log consult.
#pragma once

#include "kiv/types.h"

namespace kiv::app {

// The built-in value of an on/off or numeric preference; 0 for a name not listed.
t_atom_long preference_default_long(const char* name);
// The built-in value of a symbol preference; the empty symbol for a name not listed.
symbol* preference_default_symbol(const char* name);

// Makes the built-in values the program's preferences: the view's and the editor's reader, the
// text field's "autofixwidth" and the undo log's "crashrecovery". Before the first view.
void install_preference_reader();
// Leaves the reads unanswered again (every preference 0), at shut-down.
void uninstall_preference_reader();

}  // namespace kiv::app
