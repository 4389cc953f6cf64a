// Shared by the files of the "bpatcher" box.
#pragma once

#include "kiv/jbpatcher.h"
#include "kiv/symbol.h"
#include "boxes/scoped_binding.h"

namespace kiv::editor::bpatcher {

using kiv::editor::Binding;

inline object* as_obj(void* p)
{
    return static_cast<object*>(p);
}

inline object* self(t_jbpatcher* x)
{
    return reinterpret_cast<object*>(x);
}

// The patcher the box sits in, or null.
object* parent_of(t_jbpatcher* x);
// Tells the views of the parent patcher about the contained view ("freecontainedview",
// "rebuildcontainedview").
void tell_views(t_jbpatcher* x, const char* message);
// Frees the contained patcher (and the file it was extracted from) after its views.
void drop_patcher(t_jbpatcher* x);
// A name that names a file: neither null, empty nor "<none>".
bool names_file(symbol* name);
symbol* none();

// The class's editor actions.
void add_actions(struct kivclass* c);

}  // namespace kiv::editor::bpatcher
