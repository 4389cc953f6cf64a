// The application's own preferences with their built-in values, and the reader that the view,
// the editor and the undo log consult (the application object's value, else the built-in one).
#pragma once

#include "kiv/class.h"
#include "kiv/types.h"

namespace kiv::app {

// The built-in value of an on/off or numeric preference; 0 for a name not listed.
t_atom_long preference_default_long(const char* name);
// The built-in value of a symbol preference; the empty symbol for a name not listed.
symbol* preference_default_symbol(const char* name);
// The application object's value of a preference, else its built-in value.
t_atom_long preference_current_long(const char* name);
symbol* preference_current_symbol(const char* name);

// Declares each preference of the table as a saved attribute of the application class.
void declare_preference_defaults(kivclass* c);
// Sets the built-in values on the application object.
void apply_preference_defaults(object* app);

// Makes the application object's preferences the program's: the view's and the editor's reader,
// the text field's "autofixwidth" and the undo log's "crashrecovery". Before the first view.
void install_preference_reader();
// Leaves the reads unanswered again (every preference 0), at shut-down.
void uninstall_preference_reader();

}  // namespace kiv::app
