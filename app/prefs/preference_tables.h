// The application's own preferences on the class of "kiv": the on/off options (one-byte module
// variables read directly by the rest of the program) and the valued preferences with their
// accessors, the Preferences window's hooks and the constant font names.
#pragma once

#include "kiv/class.h"
#include "kiv/types.h"

namespace kiv::app {

// Declares the on/off options with their labels, categories and module variables.
void declare_preference_options(kivclass* c);
// The module variable of an option, or null for a name that is not one.
char* preference_option(const char* name);

// Declares the valued preferences with their accessors.
void declare_preference_values(kivclass* c);
// The module variable of "externaleditor" (the empty symbol when none is set).
symbol* preference_externaleditor();

// Adds the Preferences window's methods (inspector hooks, "showprefsfolder").
void add_preference_window_methods(kivclass* c);

// Puts the options back to their initial values.
void reset_preference_options();
// Puts every option and module-held value back to its initial value, so that a later start in
// the same process begins as the first did.
void reset_preference_state();

}  // namespace kiv::app
