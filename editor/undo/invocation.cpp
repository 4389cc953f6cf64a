// One recorded method call: its owned arguments, replay and deep copy.
#include <cstring>
#include <vector>

#include "kiv/atom.h"
#include "kiv/atomarray.h"
#include "kiv/sysmem.h"
#include "undo/undo_internal.h"

namespace kiv::editor::undo {

atom* clone_arguments(t_atom_long count, const atom* atoms, t_atom_long* copied)
{
    *copied = 0;
    if (count <= 0 || !atoms)
        return nullptr;
    long n = 0;
    atom* block = nullptr;
    if (cloneatoms(static_cast<long>(count), atoms, &n, &block) != 0 || !block)
        return nullptr;
    // cloneatoms keeps the original pointer when an object has no clone: the copy must not
    // own it too.
    for (long i = 0; i < n; ++i)
        if (block[i].a_type == atomtype_object && block[i].a_w.w_obj && block[i].a_w.w_obj == atoms[i].a_w.w_obj)
            block[i].a_w.w_obj = nullptr;
    *copied = n;
    return block;
}

void free_arguments(t_atom_long count, atom* atoms)
{
    if (!atoms)
        return;
    for (t_atom_long i = 0; i < count; ++i)
        if (atoms[i].a_type == atomtype_object && atoms[i].a_w.w_obj)
            object_free(atoms[i].a_w.w_obj);
    sysmem_freeptr(atoms);
}

void invoke_all(t_linklist* list)
{
    // Runs the invocations the list holds when the run starts: a replayed edit that adds to the
    // list (a refresh of the replayed command) does not lengthen the run.
    std::vector<t_invocation*> run;
    for (t_atom_long i = 0, n = list ? linklist_getsize(list) : 0; i < n; ++i)
        run.push_back(static_cast<t_invocation*>(linklist_getindex(list, i)));
    for (t_invocation* inv : run)
        invocation_invoke(inv);
}

}  // namespace kiv::editor::undo

extern "C" {

t_invocation* invocation_new(object* target, symbol* selector, t_atom_long count, const atom* atoms)
{
    auto* x = static_cast<t_invocation*>(object_alloc(kiv::editor::undo::invocation_class()));
    if (!x)
        return nullptr;
    x->target = target;
    x->selector = selector;
    if (count > 0 && atoms) {
        // A failed allocation leaves the invocation without arguments.
        x->arguments = reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(count) * sizeof(atom)));
        if (x->arguments) {
            std::memcpy(x->arguments, atoms, static_cast<size_t>(count) * sizeof(atom));
            x->count = count;
        }
    }
    return x;
}

void invocation_free(t_invocation* x)
{
    if (!x)
        return;
    kiv::editor::undo::free_arguments(x->count, x->arguments);
    x->arguments = nullptr;
    x->count = 0;
}

void invocation_invoke(t_invocation* x)
{
    if (x && x->target && x->selector)
        object_method_typed(x->target, x->selector, x->count, x->arguments, nullptr);
}

t_invocation* invocation_clone(t_invocation* x)
{
    if (!x)
        return nullptr;
    t_invocation* c = invocation_new(x->target, x->selector, 0, nullptr);
    if (c)
        c->arguments = kiv::editor::undo::clone_arguments(x->count, x->arguments, &c->count);
    return c;
}

}
