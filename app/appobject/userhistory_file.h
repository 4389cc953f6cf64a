// The user history's file form: per key, an array of entry dictionaries in list order, each
// with "kind", "othertext" (only when not empty), "date" and "text".
#pragma once

#include <vector>

#include "appobject/userhistory.h"
#include "kiv/dictionary.h"

namespace kiv::app {

struct KeyHistory {
    symbol* key;
    std::vector<t_historyentry> entries;  // most recent first
    t_atom_long counter = 0;              // the key's latest date
};

// The keys of the file's dictionary that hold entries, in the file's order; their entries get
// the dates n ... 1 in list order, whatever the file says. Atoms that are no dictionaries are
// skipped.
std::vector<KeyHistory> userhistory_fromdictionary(t_dictionary* d);
// A new dictionary of the keys in that form.
t_dictionary* userhistory_todictionary(const std::vector<KeyHistory>& keys);

}  // namespace kiv::app
