// Patcher domains: the inlet and outlet arrays of domain boxes, and the namespace set-up.
#include <algorithm>

#include "kiv/class.h"
#include "kiv/inlet.h"
#include "kiv/jnewobject.h"
#include "kiv/outlet.h"
#include "kiv/patcherdomain.h"
#include "kiv/registry.h"
#include "kiv/symbol.h"
#include "kiv/sysmem.h"
#include "messages/inlet_internal.h"

namespace {

// Creates, resizes and frees the arrays in which a domain box keeps its extra inlets and its
// outlets, and prepares the class namespace such boxes live in. Each array gets one cleared slot
// more than asked for, and that null marks the end when the inlets are freed. Resizing builds a
// new array, moves the surviving entries over, adds or deletes the difference and then frees the
// old array. A failed allocation also returns 0, so callers must look at the array pointer instead
// of the result.
void** new_array(long count)
{
    return reinterpret_cast<void**>(sysmem_newptrclear(static_cast<t_ptr_uint>(count + 1) * sizeof(void*)));
}

// The owner's word that shows the inlet number, as the existing proxies were given it.
t_atom_long* proxy_current(void** inlets, long count)
{
    // Proxies made later must report to the same word as the first ones, and the first proxy is
    // where it can be read. Null when there is none.
    return inlets && count > 0 && inlets[0] ? static_cast<kiv::objects::t_proxy*>(inlets[0])->current : nullptr;
}

}  // namespace

extern "C" {

t_kiv_err patcherdomain_makeinlets(object* owner, long count, void*** inlets, t_atom_long* proxynum)
{
    *inlets = nullptr;
    // The leftmost inlet belongs to the object itself and needs no proxy, so a count of 1 leaves
    // the array null.
    if (count < 2)
        return 0;
    void** a = new_array(count - 1);
    if (!a)
        return 0;
    // Inlets are created from right to left. A count of 3 makes proxy 2 in a[0] and proxy 1 in
    // a[1], so the index is not the inlet number.
    for (long n = count - 1, i = 0; n >= 1; --n, ++i)
        a[i] = proxy_new(owner, n, proxynum);
    *inlets = a;
    return 0;
}

t_kiv_err patcherdomain_makeoutlets(object* owner, long count, void*** outlets, symbol* type)
{
    *outlets = nullptr;
    if (count < 1)
        return 0;
    void** a = new_array(count);
    if (!a)
        return 0;
    // Outlets too are created from right to left, but here the index is the outlet number and a[0]
    // is the leftmost.
    for (long i = count - 1; i >= 0; --i)
        a[i] = outlet_new(owner, type ? type->name : nullptr);
    *outlets = a;
    return 0;
}

t_kiv_err patcherdomain_inlets_resize(object* owner, long count, void*** inlets, long oldcount)
{
    kivclass* c = object_class(owner);
    // Both counts are turned into proxy counts unless the class has no leftmost inlet of its own.
    // Going from 2 inlets to 4 gives 1 and 3: one proxy is kept and two are appended.
    if (!c || !c->no_leftmost_inlet) {
        count = std::max(0L, count - 1);
        oldcount = std::max(0L, oldcount - 1);
    }
    void** old = *inlets;
    void** a = new_array(count);
    if (!a)
        return 0;
    // Read while the old array still exists, since it is freed further down.
    t_atom_long* current = proxy_current(old, oldcount);
    for (long i = 0; i < std::min(count, oldcount); ++i)
        a[i] = old[i];
    for (long i = oldcount; i < count; ++i)
        a[i] = proxy_append(owner, i, current);
    // Surplus proxies are deleted after the kept ones have been copied, and this loop does nothing
    // when the box grows.
    for (long i = count; i < oldcount; ++i)
        if (old && old[i])
            proxy_delete(old[i]);
    if (old)
        sysmem_freeptr(old);
    *inlets = a;
    return 0;
}

t_kiv_err patcherdomain_outlets_resize(object* owner, long count, void*** outlets, long oldcount, symbol* type)
{
    void** old = *outlets;
    if (count < 1) {
        // Deleting from the right keeps the numbers of the outlets still to be deleted unchanged.
        for (long i = oldcount - 1; i >= 0; --i)
            if (void* o = outlet_nth(owner, i))
                outlet_delete(o);
        if (old)
            sysmem_freeptr(old);
        *outlets = nullptr;
        return 0;
    }
    void** a = new_array(count);
    if (!a)
        return 0;
    // Without an old array the existing outlets are looked up on the owner, so the new array is
    // filled either way.
    for (long i = 0; i < std::min(count, oldcount); ++i)
        a[i] = old ? old[i] : outlet_nth(owner, i);
    for (long i = oldcount; i < count; ++i)
        a[i] = outlet_append(owner, nullptr, type);
    // Going from 4 outlets to 2 deletes number 3 and then number 2.
    for (long i = oldcount - 1; i >= count; --i)
        if (void* o = outlet_nth(owner, i))
            outlet_delete(o);
    if (old)
        sysmem_freeptr(old);
    *outlets = a;
    return 0;
}

t_kiv_err patcherdomain_freeinlets(object*, void** inlets)
{
    if (!inlets)
        return 0;
    // Runs to the first null, so the array must come from new_array and have no gaps.
    for (void** p = inlets; *p; ++p)
        object_free(*p);
    sysmem_freeptr(inlets);
    return 0;
}

t_kiv_err patcherdomain_freeoutlets(object*, void** outlets)
{
    // Releases the array alone; the outlets in it are not freed here.
    if (outlets)
        sysmem_freeptr(outlets);
    return 0;
}

kivclass* patcherdomain_namespace_init(symbol* name_space, void* (*creator)(symbol*, symbol*, t_atom_long, atom*))
{
    static symbol* const s_factories = gensym("jpatcher_classfactory");
    // The factory is registered once for a namespace, so calling this again does not replace it.
    if (creator && !object_findregistered(s_factories, name_space))
        if (void* f = jpatcher_classfactory_new(name_space, creator))
            object_register(s_factories, name_space, f);
    // An existing newobj class means the namespace is already set up, and copying the classes
    // again is skipped.
    if (kivclass* c = class_findbyname(name_space, gensym("newobj")))
        return c;
    class_copy(gensym("box"), gensym("newobj"), name_space, gensym("newobj"));
    class_copy(gensym("box"), gensym("comment"), name_space, gensym("comment"));
    return class_findbyname(name_space, gensym("newobj"));
}

t_kiv_err patcherdomain_class_register(symbol* name_space, kivclass* c)
{
    if (!c)
        return 0;
    // The lowest flag bit is off while class_register runs and on afterwards, whatever it was
    // before the call.
    c->flags &= ~static_cast<t_atom_ulong>(1);
    class_register(name_space, c);
    c->flags |= 1;
    return 0;
}

}  // extern "C"
