// The user history: per key (such as "newobj"), the texts the user entered, most recent first,
// kept across runs in "userhistory.kivpref" of the Settings folder. Main thread only.
#pragma once

#include "kiv/object.h"
#include "kiv/symbol.h"

namespace kiv::app {

// One entry; date is its recency within its key (higher is more recent).
struct t_historyentry {
    symbol* text;
    symbol* kind;
    symbol* othertext;  // the empty symbol when none
    t_atom_long date;
};

// Makes the tables when missing and reads the file once per run.
void userhistory_init();
// Adds the text under the key, or moves its entry to the front with a new date.
void userhistory_add(symbol* key, symbol* text, symbol* kind, symbol* othertext);
// The entries of the key whose text contains text (case-sensitive), in list order: *entries a
// new kernel block the caller frees, *count their number (0 without matches). A key never used
// leaves both untouched.
void userhistory_search(symbol* key, const char* text, t_atom_long* count, t_historyentry** entries);
// Writes the file when there is anything to write.
void userhistory_save();
// Forgets the tables; the next use reads the file again.
void userhistory_free();
// Installs the history as the object box's completion source and recorder of class names.
void install_userhistory();

}  // namespace kiv::app
