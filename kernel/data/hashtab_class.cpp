// The "hashtab" and "hashtab_entry" classes; made with the list class (linklist_class.cpp).
#include <atomic>

#include "data/hashtab_internal.h"
#include "kiv/symbol.h"
#include "classes/method_call.h"

namespace {

// Null until make_hashtab_records succeeds. Stored with release and loaded with acquire, so a
// thread that sees the pointer also sees the class flags set before it.
std::atomic<kivclass*> g_hashtab_class{nullptr};
std::atomic<kivclass*> g_entry_class{nullptr};

using kiv::objects::as_method;

// Adds m under name with atomtype_cant in place of argument types, the same for each method of
// both classes.
void add_hashtab_method(kivclass* c, method m, const char* name)
{
    class_addmethod(c, m, name, atomtype_cant, 0);
}

}  // namespace

namespace kiv::data {

// Makes both classes or reports failure. It has to succeed before add_hashtab_methods and
// register_hashtab_classes run, since they read the classes back from the globals without a null
// check.
bool make_hashtab_records()
{
    kivclass* c = class_new("hashtab", as_method(&hashtab_new), as_method(&hashtab_free), sizeof(t_hashtab),
                            nullptr, atomtype_cant, 0);
    kivclass* e = class_new("hashtab_entry", as_method(&hashtab_entry_new), as_method(&hashtab_entry_free),
                            sizeof(t_hashtab_entry), nullptr, atomtype_cant, 0);
    // Neither pointer is published unless both classes exist, so the accessors go on returning
    // null.
    if (!c || !e)
        return false;
    // Instances start with undefined memory, so the constructors must set every field. A field
    // added to t_hashtab needs its initial value in hashtab_new_tail.
    c->flags |= CLASS_FLAG_NOT_ZEROED;
    e->flags |= CLASS_FLAG_NOT_ZEROED;
    // The entry class is published first: a thread that has loaded the table class can then count
    // on finding the entry class too.
    g_entry_class.store(e, std::memory_order_release);
    g_hashtab_class.store(c, std::memory_order_release);
    return true;
}

void add_hashtab_methods()
{
    kivclass* c = g_hashtab_class.load(std::memory_order_acquire);
    kivclass* e = g_entry_class.load(std::memory_order_acquire);
    // The names that follow are the functions' names without the hashtab_ prefix, apart from this
    // one and methodall, which is bound to hashtab_methodall_imp.
    add_hashtab_method(c, as_method(&method_true), "class_hashtab");
    add_hashtab_method(c, as_method(&hashtab_store), "store");
    add_hashtab_method(c, as_method(&hashtab_lookup), "lookup");
    add_hashtab_method(c, as_method(&hashtab_delete), "delete");
    add_hashtab_method(c, as_method(&hashtab_clear), "clear");
    add_hashtab_method(c, as_method(&hashtab_chuckkey), "chuckkey");
    add_hashtab_method(c, as_method(&hashtab_chuck), "chuck");
    add_hashtab_method(c, as_method(&hashtab_getsize), "getsize");
    add_hashtab_method(c, as_method(&hashtab_print), "print");
    add_hashtab_method(c, as_method(&hashtab_findfirst), "findfirst");
    add_hashtab_method(c, as_method(&hashtab_methodall_imp), "methodall");
    add_hashtab_method(c, as_method(&hashtab_funall), "funall");
    add_hashtab_method(c, as_method(&hashtab_funall_sorted), "funall_sorted");
    add_hashtab_method(c, as_method(&hashtab_objfunall), "objfunall");
    add_hashtab_method(c, as_method(&hashtab_getkeys), "getkeys");
    add_hashtab_method(c, as_method(&hashtab_readonly), "readonly");
    add_hashtab_method(c, as_method(&hashtab_flags), "flags");
    add_hashtab_method(c, as_method(&hashtab_getflags), "getflags");
    add_hashtab_method(c, as_method(&hashtab_storeflags), "storeflags");
    add_hashtab_method(c, as_method(&hashtab_lookupflags), "lookupflags");
    add_hashtab_method(c, as_method(&hashtab_lookupentry), "lookupentry");
    add_hashtab_method(c, as_method(&hashtab_keyflags), "keyflags");
    add_hashtab_method(c, as_method(&hashtab_getkeyflags), "getkeyflags");
    add_hashtab_method(c, as_method(&hashtab_tolinklist), "tolinklist");
    // These two go on the entry class, not the table, and take their names from shared symbols
    // instead of literals.
    add_hashtab_method(e, as_method(&hashtab_entry_forward), sym_forward()->name);
    add_hashtab_method(e, as_method(&hashtab_entry_objfun), sym_objfun()->name);
}

// Puts both classes under the nobox symbol, as fifo_class does for its own class.
void register_hashtab_classes()
{
    symbol* nobox = gensym("nobox");
    class_register(nobox, g_hashtab_class.load(std::memory_order_acquire));
    class_register(nobox, g_entry_class.load(std::memory_order_acquire));
}

kivclass* hashtab_class()
{
    // The usual path is a single atomic load; the setup call is reached only while the pointer is
    // still null.
    if (kivclass* c = g_hashtab_class.load(std::memory_order_acquire))
        return c;
    ensure_container_classes();
    // Loaded again rather than assumed, so a failed setup comes back as null.
    return g_hashtab_class.load(std::memory_order_acquire);
}

// Works as hashtab_class does, and the setup it triggers is the same one, so whichever accessor is
// called first serves both.
kivclass* hashtab_entry_class()
{
    if (kivclass* e = g_entry_class.load(std::memory_order_acquire))
        return e;
    ensure_container_classes();
    return g_entry_class.load(std::memory_order_acquire);
}

}  // namespace kiv::data

void hashtab_initclass(void)
{
    // Optional for callers that go through the accessors, which make the same call on demand.
    kiv::data::ensure_container_classes();
}
