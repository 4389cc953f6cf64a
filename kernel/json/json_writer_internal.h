// Layout of the JSON writer.
#pragma once

#include "kiv/class.h"
#include "kiv/json.h"

struct _jsonwriter {
    object ob;
    t_atom_long depth;
    // NUL-terminated text written so far.
    t_handle output;
    // Length of the text (the write position).
    t_atom_long position;
    // Set once the first entry of the dictionary being written is out.
    t_atom_long first;
    // Freeing the writer leaves the output to the caller.
    t_atom_long detached;
    // 1: indented layout; 0: one line. The attribute "format".
    t_atom_long format;
    // Bytes the output handle holds.
    t_atom_long capacity;
    // Set when the output could not grow: the text is incomplete.
    t_atom_long failed;
    // Set when a value nests deeper than the reader reads: the text is incomplete.
    t_atom_long too_deep;
};

namespace kiv::json {

// The class "jsonwriter", made on first use; null when it cannot be made.
kivclass* jsonwriter_class();

}  // namespace kiv::json
