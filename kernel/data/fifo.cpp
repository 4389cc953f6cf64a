// Recent-items list: moves to the front, drops the oldest past the capacity.
#include "data/fifo.h"

#include <mutex>

#include "kiv/atom.h"
#include "kiv/class.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "classes/method_call.h"

namespace {

std::once_flag s_class_once;
kivclass* s_class = nullptr;

kivclass* fifo_class()
{
    // Runs once even when several threads make their first list together. If class_new fails,
    // s_class stays null and fifo_new returns null from then on.
    std::call_once(s_class_once, [] {
        using kiv::objects::as_method;
        kivclass* c = class_new("fifo", as_method(&fifo_new), as_method(&fifo_free), sizeof(t_fifo), nullptr, 0);
        if (!c)
            return;
        class_register(gensym("nobox"), c);
        s_class = c;
    });
    return s_class;
}

// Removes the oldest items past the capacity; the last one removed, or null.
void* trim(t_fifo* x)
{
    void* dropped = nullptr;
    // Works from the tail, where the oldest items are: with capacity 2 and 3 items, index 2 goes
    // and the loop stops. The n > 0 test ends it for a negative capacity.
    for (t_atom_long n = linklist_getsize(x->list); n > x->capacity && n > 0; --n) {
        // Read before the removal, because the index no longer names this item afterwards.
        dropped = linklist_getindex(x->list, n - 1);
        linklist_chuckindex(x->list, n - 1);
    }
    return dropped;
}

}  // namespace

extern "C" {

t_fifo* fifo_new(t_atom_long capacity)
{
    kivclass* c = fifo_class();
    if (!c)
        return nullptr;
    auto x = static_cast<t_fifo*>(object_alloc(c));
    if (!x)
        return nullptr;
    x->list = linklist_new_locktype(LINKLIST_LOCK_MUTEX);
    x->capacity = capacity;
    x->keep = 1;
    if (!x->list) {
        // Runs fifo_free, which accepts the null list.
        freeobject(x);
        return nullptr;
    }
    return x;
}

void fifo_free(t_fifo* x)
{
    // Chucked rather than freed, so the items outlive the list.
    if (x->list)
        linklist_chuck(x->list);
    x->list = nullptr;
}

t_atom_long fifo_getitemcount(t_fifo* x)
{
    return x && x->list ? linklist_getsize(x->list) : 0;
}

t_atom_long fifo_contains(t_fifo* x, void* item)
{
    return x && x->list && linklist_objptr2index(x->list, item) >= 0 ? 1 : 0;
}

void* fifo_add_unique(t_fifo* x, void* item)
{
    if (!x || !x->list)
        return nullptr;
    const t_atom_long at = linklist_objptr2index(x->list, item);
    // Already the newest: nothing moves, and null is returned without trimming.
    if (at == 0)
        return nullptr;
    // The old position is taken out before the insert, so the item is never listed twice: adding c
    // to a, b, c removes index 2 and gives c, a, b.
    if (at > 0)
        linklist_chuckindex(x->list, at);
    linklist_insertindex(x->list, item, 0);
    // With a capacity of 0 the item just inserted is itself dropped and returned.
    return trim(x);
}

void fifo_symbols_toatoms_newestfirst(t_fifo* x, t_atom_long* count, atom** atoms)
{
    const t_atom_long n = fifo_getitemcount(x);
    if (n <= 0 || !count || !atoms)
        return;
    auto out = reinterpret_cast<atom*>(sysmem_newptr(static_cast<t_ptr_uint>(n) * sizeof(atom)));
    if (!out) {
        *count = 0;
        *atoms = nullptr;
        return;
    }
    t_atom_long i = 0;
    for (; i < n; ++i) {
        void* item = linklist_getindex(x->list, i);
        // Stops at the first null item; the count handed back is then the number of atoms written,
        // not n.
        if (!item)
            break;
        atom_setsym(out + i, static_cast<symbol*>(item));
    }
    *count = i;
    *atoms = out;
}

void fifo_symbols_fromatoms(t_fifo* x, t_atom_long count, atom* atoms, t_atom_long flags)
{
    if (!x || !x->list || count <= 0 || !atoms)
        return;
    const bool forward = (flags & FIFO_FROMATOMS_FIRSTTOLAST) != 0;
    for (t_atom_long k = 0; k < count; ++k) {
        // Each symbol goes to the front, so the last one read ends up newest. For atoms a, b, c
        // the default reads c, b, a and leaves a in front, which restores the order written by
        // fifo_symbols_toatoms_newestfirst; reading first to last leaves c in front.
        symbol* s = atom_getsym(atoms + (forward ? k : count - 1 - k));
        if (flags & FIFO_FROMATOMS_UNIQUE) {
            fifo_add_unique(x, s);
        } else {
            // No search here, so a symbol already listed gets a second place.
            linklist_insertindex(x->list, s, 0);
            // Trimmed after each insert, so the list never grows by more than one item before it
            // is cut back.
            trim(x);
        }
    }
}

}  // extern "C"
