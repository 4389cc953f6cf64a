// The hub's File parameters as a host sees them: count and names by index, and the files the
// host opens, clears and decodes for them by long name (each acts only on a listed File
// parameter with an owner; 0).
#pragma once

#include "kiv/object.h"

namespace kiv::params {

struct t_param_hub;
struct t_param_object;

// Gathers first when the hub never counted its File parameters.
t_kiv_err param_hub_getfilerefcount(t_param_hub* x, t_atom_long* count);
// The long name of the index-th File parameter; the empty text without one.
t_kiv_err param_hub_getfilerefname(t_param_hub* x, t_atom_long index, const char** text);
// Sets the path and its display texts; during a restore the path is recorded for its end,
// otherwise the owner takes it as its value.
t_kiv_err param_hub_openfileref(t_param_hub* x, symbol* name, symbol* display, symbol* folder, symbol* path);
t_kiv_err param_hub_clearfileref(t_param_hub* x, symbol* name);
t_kiv_err param_hub_filerefprogress(t_param_hub* x, symbol* name, double progress);
t_kiv_err param_hub_filerefdecodemode(t_param_hub* x, symbol* name, t_atom_long* mode);
// While the host decodes a file, restores leave the owner's file alone.
t_kiv_err param_hub_filerefdecode_begin(t_param_hub* x, symbol* name);
t_kiv_err param_hub_filerefdecode_end(t_param_hub* x, symbol* name);
// A File parameter's path changed: the host device hears of it when the hub lists it.
void param_object_fileref_changed(t_param_object* p);
void param_hub_filerefs_addmethods(kivclass* c);

}  // namespace kiv::params
