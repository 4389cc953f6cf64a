// What the atom array's text and blob forms need from the JSON reader and writer. Until that
// layer installs its functions there is no writer and no reader.
#pragma once

#include "kiv/types.h"

namespace kiv::atomarrays {

struct json_functions {
    // Writes one atom as JSON text into a new handle (*out, freed with sysmem_freehandle);
    // the writer's result.
    t_kiv_err (*write_atom)(const atom* a, t_handle* out) = nullptr;
    // Parses the text into one atom, whose object (if any) the caller then owns; the reader's
    // result.
    t_kiv_err (*read_atom)(const char* text, atom* out) = nullptr;
};

// Installs the functions (null: none); the caller keeps them alive while installed.
void set_json_functions(const json_functions* functions);
const json_functions* get_json_functions();

}  // namespace kiv::atomarrays
