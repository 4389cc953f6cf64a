// Kernel-internal parts of the older class-definition interface (kiv/legacy.h).
#pragma once

#include <cstdarg>
#include <vector>

#include "kiv/class.h"
#include "kiv/legacy.h"

namespace kiv::objects {

// One open definition.
struct install_record {
    messlist* methods = nullptr;  // kernel block of `capacity` entries
    kivclass image{};             // the class being filled in
    t_atom_long capacity = 0;
    t_atom_long count = 0;
    std::vector<symbol*> aliases;
    messlist* constructor_entry = nullptr;  // the loader's, or null
    short path = 0;
    messlist** location = nullptr;  // remembered by setup
    install_record* enclosing = nullptr;
    bool skip = false;
    symbol* classname = nullptr;  // as given to c_setup
    symbol* file_name = nullptr;  // as given to c_setup
};

// The calling thread's current definition, or null.
install_record* legacy_current();
// Closes the current definition and releases it.
void legacy_close_current();

// The file name and path id of the definition being installed, for classes that register
// themselves while it is open; false when no definition is open.
bool legacy_open_definition(symbol** file_name, short* path);

// The file name less the suffix of external files.
symbol* legacy_strip_external_suffix(const char* filename);

// Fills an entry: selector, function and up to eight type codes (stopping at 0).
void legacy_fill_entry(messlist* entry, method fn, symbol* selector, int first, va_list args);

}  // namespace kiv::objects
