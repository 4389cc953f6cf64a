// The class "atomarray": made once, on first use or at kernel start-up, and registered in "nobox".
#include <atomic>
#include <mutex>

#include "kiv/symbol.h"
#include "classes/method_call.h"
#include "atoms/atomarray_internal.h"

namespace {

// Null until the methods are added and the class is registered, so a non-null value can be used
// without the once flag.
std::atomic<kivclass*> g_atomarray_class{nullptr};
std::once_flag g_atomarray_once;

using kiv::objects::as_method;

void add_atomarray_method(kivclass* c, method m, const char* name)
{
    class_addmethod(c, m, name, atomtype_cant, 0);
}

void make_atomarray_class()
{
    // The instance size adds kInlineAtoms atoms and one pointer to the struct, so a small array
    // can keep its atoms in the object itself.
    kivclass* c = class_new("atomarray", as_method(&atomarray_new), as_method(&atomarray_free),
                            sizeof(t_atomarray) + kiv::atomarrays::kInlineAtoms * sizeof(atom) + sizeof(void*), nullptr,
                            atomtype_cant, 0);
    // call_once still counts this run as done, so after a failure here atomarray_class keeps
    // returning null.
    if (!c)
        return;
    add_atomarray_method(c, as_method(&atomarray_reserve), "reserve");
    add_atomarray_method(c, as_method(&atomarray_shrink), "shrink");
    add_atomarray_method(c, as_method(&atomarray_setatoms), "setatoms");
    add_atomarray_method(c, as_method(&atomarray_getatoms), "getatoms");
    add_atomarray_method(c, as_method(&atomarray_setatoms64), "setatoms64");
    add_atomarray_method(c, as_method(&atomarray_getatoms64), "getatoms64");
    add_atomarray_method(c, as_method(&atomarray_copyatoms), "copyatoms");
    // getvalueof hands out a copy of the atoms, while getatoms gives the array's own block.
    add_atomarray_method(c, as_method(&atomarray_copyatoms), "getvalueof");
    add_atomarray_method(c, as_method(&atomarray_setatoms), "setvalueof");
    add_atomarray_method(c, as_method(&atomarray_getindex), "getindex");
    add_atomarray_method(c, as_method(&atomarray_setindex), "setindex");
    add_atomarray_method(c, as_method(&atomarray_duplicate), "duplicate");
    add_atomarray_method(c, as_method(&atomarray_getsize), "getsize");
    add_atomarray_method(c, as_method(&atomarray_clone), "object_clone");
    add_atomarray_method(c, as_method(&atomarray_appendatom), "append");
    add_atomarray_method(c, as_method(&atomarray_appendatoms), "appendatoms");
    add_atomarray_method(c, as_method(&atomarray_chuckindex), "chuckindex");
    add_atomarray_method(c, as_method(&atomarray_clear), "clear");
    add_atomarray_method(c, as_method(&atomarray_dispose), "dispose");
    add_atomarray_method(c, as_method(&atomarray_funall), "funall");
    add_atomarray_method(c, as_method(&atomarray_serializeblob), "serializeblob");
    add_atomarray_method(c, as_method(&atomarray_deserializeblob), "deserializeblob");
    add_atomarray_method(c, as_method(&atomarray_getvaluetext), "getvaluetext");
    class_register(gensym("nobox"), c);
    // Stored last and with release order, so a thread that gets the pointer from an acquire load
    // also sees the finished class.
    g_atomarray_class.store(c, std::memory_order_release);
}

}  // namespace

namespace kiv::atomarrays {

// The first load skips call_once when the class exists. Threads that arrive while it is being made
// wait in call_once and then load the stored pointer.
kivclass* atomarray_class()
{
    if (kivclass* c = g_atomarray_class.load(std::memory_order_acquire))
        return c;
    std::call_once(g_atomarray_once, make_atomarray_class);
    return g_atomarray_class.load(std::memory_order_acquire);
}

// The long 0 that fills new slots when atomarray_new gets no source atoms. The static lives until
// the program ends, so the reference stays valid.
const atom& zero_atom()
{
    static const atom zero = [] {
        atom a{};
        a.a_type = atomtype_long;
        a.a_w.w_long = 0;
        return a;
    }();
    return zero;
}

}  // namespace kiv::atomarrays

void atomarray_init(void)
{
    kiv::atomarrays::atomarray_class();
}
