// The preferences file's contents, apart from the application object: reading a file's
// sub-dictionary onto an object's attributes and rendering them back.
#pragma once

#include "kiv/dictionary.h"
#include "kiv/object.h"

namespace kiv::app {

// Applies the sub-dictionary under key of the dictionary file to the object's attributes,
// skipping obsolete keys; a key the object has no attribute for becomes a plain saved,
// invisible attribute, of its class with into_class, else of the object. 0, or -1 when the file
// cannot be read or has no such sub-dictionary. With d and sub both given the read dictionary
// and its sub-dictionary go to the caller, else the dictionary is released (kept, when one of
// its dictionary values was applied).
t_kiv_err restore_attributes(object* x, bool into_class, const char* filename, const char* key, short path,
                             t_dictionary** d, t_dictionary** sub);
// Keeps a dictionary read from a file until the process ends: attributes given its dictionary
// values refer to them.
void keep_read_dictionary(t_dictionary* d);
// The object's attributes under key in a new dictionary: saved ones only unless flags bit 1;
// with bit 2, those equal to the class's prototype are left out. Null when it cannot be made.
t_dictionary* render_attributes(object* x, const char* key, long flags);

}  // namespace kiv::app
