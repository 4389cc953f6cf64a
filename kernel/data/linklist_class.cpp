// The container classes "linklist", "hashtab" and "hashtab_entry": made together, once, before the
// first list or table, and registered in "nobox". Adding methods and registering make tables (whose
// slots are lists), so every class record is published before any method is added.
#include <atomic>
#include <mutex>

#include "data/hashtab_internal.h"
#include "data/linklist_internal.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"

namespace {

// Null until make_container_classes has made the record, and still null afterwards if class_new
// failed.
std::atomic<kivclass*> g_linklist_class{nullptr};
// An early return from the set-up also uses up the flag, so a set-up that failed is not tried
// again.
std::once_flag g_containers_once;

using kiv::objects::as_method;

void add_linklist_method(kivclass* c, method m, const char* name)
{
    // atomtype_cant declares no argument types, and as_method has already dropped the function's
    // own. Nothing checks a call by name, so the caller must pass exactly what the C function
    // takes.
    class_addmethod(c, m, name, atomtype_cant, 0);
}

void add_linklist_methods(kivclass* c)
{
    add_linklist_method(c, as_method(&linklist_chuck), "chuck");
    add_linklist_method(c, as_method(&linklist_chuckindex), "chuckindex");
    add_linklist_method(c, as_method(&linklist_getsize), "getsize");
    add_linklist_method(c, as_method(&linklist_getindex), "getindex");
    add_linklist_method(c, as_method(&linklist_objptr2index), "objptr2index");
    add_linklist_method(c, as_method(&linklist_append), "append");
    // Message names do not always follow the function names: "insert" and "delete" both run the
    // functions that work by index.
    add_linklist_method(c, as_method(&linklist_insertindex), "insert");
    add_linklist_method(c, as_method(&linklist_deleteindex), "delete");
    add_linklist_method(c, as_method(&linklist_clear), "clear");
    add_linklist_method(c, as_method(&linklist_makearray), "makearray");
    add_linklist_method(c, as_method(&linklist_reverse), "reverse");
    add_linklist_method(c, as_method(&linklist_rotate), "rotate");
    add_linklist_method(c, as_method(&linklist_shuffle), "shuffle");
    add_linklist_method(c, as_method(&linklist_swap), "swap");
    add_linklist_method(c, as_method(&linklist_findfirst), "findfirst");
    add_linklist_method(c, as_method(&linklist_findall), "findall");
    add_linklist_method(c, as_method(&linklist_methodall_imp), "methodall");
    add_linklist_method(c, as_method(&linklist_methodindex_imp), "methodindex");
    add_linklist_method(c, as_method(&linklist_sort), "sort");
    add_linklist_method(c, as_method(&linklist_funall), "funall");
    // Both names lead to the same function, so a change to linklist_funall reaches callers of
    // "funallsafe" as well.
    add_linklist_method(c, as_method(&linklist_funall), "funallsafe");
    add_linklist_method(c, as_method(&linklist_funall_break), "funall_break");
    add_linklist_method(c, as_method(&linklist_funindex), "funindex");
    add_linklist_method(c, as_method(&linklist_substitute), "substitute");
    add_linklist_method(c, as_method(&linklist_prev), "prev");
    add_linklist_method(c, as_method(&linklist_next), "next");
    add_linklist_method(c, as_method(&linklist_last), "last");
    add_linklist_method(c, as_method(&linklist_readonly), "readonly");
    add_linklist_method(c, as_method(&linklist_flags), "flags");
    add_linklist_method(c, as_method(&linklist_getflags), "getflags");
    add_linklist_method(c, as_method(&linklist_objptrflags), "objptrflags");
    add_linklist_method(c, as_method(&linklist_getobjptrflags), "getobjptrflags");
    add_linklist_method(c, as_method(&linklist_isiterating), "isiterating");
}

// An early return leaves the later steps undone. Without the linklist record nothing else is made;
// without the hash-table records the linklist class stays published, but gets no methods and is
// not registered.
void make_container_classes()
{
    kivclass* c = class_new("linklist", as_method(&linklist_new), as_method(&linklist_free),
                            sizeof(t_linklist), nullptr, atomtype_cant, 0);
    if (!c)
        return;
    // With this flag a new list's memory is not cleared, so each field added to t_linklist needs
    // its own line in init_list. It is set before the record is published, so that no list is made
    // under the other rule.
    c->flags |= CLASS_FLAG_NOT_ZEROED;
    // The release store pairs with the acquire load in linklist_class: a thread that sees the
    // pointer also sees the finished record. From here on, lists can be made without entering the
    // once-only set-up, which the steps below rely on.
    g_linklist_class.store(c, std::memory_order_release);
    if (!kiv::data::make_hashtab_records())
        return;
    add_linklist_methods(c);
    kiv::data::add_hashtab_methods();
    class_register(gensym("nobox"), c);
    kiv::data::register_hashtab_classes();
}

}  // namespace

namespace kiv::data {

void ensure_container_classes()
{
    // Threads that arrive while the set-up runs wait here until it is done; later calls return at
    // once.
    std::call_once(g_containers_once, make_container_classes);
}

kivclass* linklist_class()
{
    // The set-up itself makes lists once the record is published: it must not wait for itself.
    if (kivclass* c = g_linklist_class.load(std::memory_order_acquire))
        return c;
    ensure_container_classes();
    // Loaded again because the set-up reports nothing itself; null at this point means that the
    // class could not be made.
    return g_linklist_class.load(std::memory_order_acquire);
}

}  // namespace kiv::data

void linklist_initclass(void)
{
    // An early call is optional, since linklist_class does the same set-up on demand, and a
    // repeated call does nothing.
    kiv::data::ensure_container_classes();
}
