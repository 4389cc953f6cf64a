// Restoring values into a hub's parameters: the begin/end protocol, the values dictionary and
// the blob a host keeps with a device.
#pragma once

#include <cstddef>
#include <functional>

#include "kiv/dictionary.h"
#include "kiv/object.h"

namespace kiv::params {

struct t_param_hub;

void param_hub_beginrestore(t_param_hub* x);
void param_hub_endrestore(t_param_hub* x);
void param_hub_endrestorepreset(t_param_hub* x);
void param_hub_endrestorepreset_invalid(t_param_hub* x);
// Whether a restore is open (values are recorded, not applied).
bool param_hub_restoring(const t_param_hub* x);
// Records atoms under a long name in the open restore; false when none is open.
bool param_hub_record_restore(t_param_hub* x, symbol* name, long ac, const atom* av);

// Long name -> host-facing value of every automatable parameter, then "blob" and "fileref".
t_kiv_err param_hub_save_params_todictionary(t_param_hub* x, t_dictionary* d);
t_kiv_err param_hub_restore_params_fromdictionary(t_param_hub* x, t_dictionary* d);
// The values dictionary as JSON text: *out must be null and becomes the caller's; -1 when it is
// not or nothing is written. Reading: -1 for null text or text that is no dictionary.
t_kiv_err param_hub_save_params_tojson(t_param_hub* x, t_handle* out);
t_kiv_err param_hub_restore_params_fromjson(t_param_hub* x, const char* text);
// The dictionary `fill` writes, as JSON text into *out, which must be null: 0, or -1. The
// dictionary of JSON text handed to `apply`: its result, or -1 for null text or no dictionary.
t_kiv_err hub_dictionary_tojson(t_handle* out, const std::function<t_kiv_err(t_dictionary*)>& fill);
t_kiv_err hub_dictionary_fromjson(const char* text, const std::function<t_kiv_err(t_dictionary*)>& apply);
// "parameter_values" of a snapshot.
t_kiv_err param_hub_appendtodictionary_value(t_param_hub* x, t_dictionary* d);
t_kiv_err param_hub_restorefromdictionary_value(t_param_hub* x, t_dictionary* d);

// The blob-stored parameters' values by long name; null when there is none.
t_dictionary* param_hub_getblob_dictionary(t_param_hub* x);
void param_hub_setblob_dictionary(t_param_hub* x, t_dictionary* d);
// The serialized blob dictionary; the hub keeps the bytes until the next call. 0, or -1 when
// nothing was produced.
t_kiv_err param_hub_getblob(t_param_hub* x, const char** data, size_t* size);
t_kiv_err param_hub_setblob(t_param_hub* x, const char* data, size_t size);
void param_hub_blobtest(t_param_hub* x);
void param_hub_backtodefault_selected(t_param_hub* x, t_atom_long ac, atom* av);
void param_hub_backtodefault(t_param_hub* x);

void param_hub_restore_addmethods(kivclass* c);
void param_hub_restore_free(t_param_hub* x);

}  // namespace kiv::params
